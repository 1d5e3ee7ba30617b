// What the search dialogs share (pesquisa_comum.h): the word as it is compared, the operators,
// the marker-line editing of the wrapped statement, the names the server gives the columns, and
// the grid and lists that follow the fields of whatever opened. The dialogs themselves are in
// pesquisa_global.cpp and pesquisa_global5_report.cpp.

#include "forms_framework/pesquisa_comum.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "platform/ui/hourglass.h"

using namespace platform;

namespace pesquisa {

namespace {

// Shifts the characters from de to ate, both included, by deslocamento. For upper case the shift
// is 'A' - 'a' = 65 - 97 = -32, so "ação" becomes "AçãO": the accented letters lie outside the
// range and stay as they are.
QString trocaLetras(const QString& texto, char de, char ate, int deslocamento) {
    QString r = texto;
    for (QChar& c : r) {
        const char16_t u = c.unicode();
        if (u >= static_cast<char16_t>(de) && u <= static_cast<char16_t>(ate))
            c = QChar(static_cast<char16_t>(u + deslocamento));
    }
    return r;
}

}  // namespace

QString maiusculas(const QString& texto) {
    return trocaLetras(texto, 'a', 'z', 'A' - 'a');
}

QString minusculas(const QString& texto) {
    return trocaLetras(texto, 'A', 'Z', 'a' - 'A');
}

// The text must match an entry exactly, including its letter case, so the items of the operator
// combo boxes have to stay in step with this list.
SearchOperator operador(const QString& texto) {
    static const QList<QPair<QString, SearchOperator>> lista{
        {QStringLiteral("Iniciado"), SearchOperator::StartsWith},
        {QStringLiteral("Finalizado"), SearchOperator::EndsWith},
        {QStringLiteral("Contendo"), SearchOperator::Contains},
        {QStringLiteral("="), SearchOperator::Equal},
        {QStringLiteral("<"), SearchOperator::Less},
        {QStringLiteral("<="), SearchOperator::LessOrEqual},
        {QStringLiteral(">"), SearchOperator::Greater},
        {QStringLiteral(">="), SearchOperator::GreaterOrEqual},
        {QStringLiteral("<>"), SearchOperator::NotEqual}};
    for (const auto& [nome, op] : lista)
        if (nome == texto) return op;
    throw Error(QStringLiteral("Operador de pesquisa inválido: \"%1\"").arg(texto));
}

// Neither button checked means the word is compared as typed, so the third radio button need not
// be passed in.
LetterCase regraCaixa(const QRadioButton* maiuscula, const QRadioButton* minuscula) {
    if (maiuscula->isChecked()) return LetterCase::Upper;
    if (minuscula->isChecked()) return LetterCase::Lower;
    return LetterCase::AsIs;
}

QString palavraComparada(const QString& palavra, LetterCase regra) {
    const QString p = palavra.trimmed();
    if (regra == LetterCase::Upper) return maiusculas(p);
    if (regra == LetterCase::Lower) return minusculas(p);
    return p;
}

// Dropping carriage returns first makes CRLF and LF statements split alike. Empty lines are kept,
// and an empty text gives one empty line.
QStringList linhas(const QString& sql) {
    QString texto = sql;
    texto.remove(QLatin1Char('\r'));
    return texto.split(QLatin1Char('\n'));
}

namespace {

// Searches from the end, so if an earlier line also contains the marker text, the last one wins.
// Gives -1 when no line has it.
int ultimaLinhaCom(const QStringList& sql, const QString& marcador) {
    for (int i = static_cast<int>(sql.size()) - 1; i >= 0; --i)
        if (sql.at(i).contains(marcador)) return i;
    return -1;
}

}  // namespace

QStringList comCondicao(const QStringList& sql, const QStringList& condicao) {
    QStringList r = sql;
    const QString marcaWhere = Dialect::searchWhereMarker();
    const int where = ultimaLinhaCom(r, marcaWhere);
    const int order = ultimaLinhaCom(r, Dialect::searchOrderMarker());
    // The marker is the anchor for the condition; without it there is no known place to insert the
    // lines.
    if (where < 0) throw Error(QStringLiteral("A consulta da pesquisa perdeu a marca ") + marcaWhere);
    const int fim = order > where ? order : where + 1;  // the marker line goes in any case
    for (int i = fim - 1; i >= where; --i) r.removeAt(i);
    r.insert(where, marcaWhere);
    for (int i = 0; i < condicao.size(); ++i) r.insert(where + 1 + i, condicao.at(i));
    return r;
}

// Cutting at the marker drops the former order with it, so repeated sorting replaces the order
// line and does not pile up. Without a marker, both lines are appended to the whole statement.
QStringList comOrdem(const QStringList& sql, const QString& ordem) {
    const QString marcaOrder = Dialect::searchOrderMarker();
    const int order = ultimaLinhaCom(sql, marcaOrder);
    QStringList r = order < 0 ? sql : sql.mid(0, order);
    r << marcaOrder << ordem;
    return r;
}

// Rebuilds two parallel lists, in which the same index stands for the same column. It has to run
// while the dataset is open; the dialogs call it from the query's afterOpen.
void NomesNoServidor::guarda(const DataSet* dados) {
    campos_.clear();
    nomes_.clear();
    for (int i = 0; i < dados->fieldCount(); ++i) {
        campos_ << dados->fieldAt(i).fieldName();
        nomes_ << dados->fieldAt(i).serverName();
    }
}

// Field names are compared without regard to case. Before the first guarda the lists are empty, so
// the name comes back unchanged.
QString NomesNoServidor::nome(const QString& campo) const {
    for (int i = 0; i < campos_.size(); ++i)
        if (campos_.at(i).compare(campo, Qt::CaseInsensitive) == 0) return nomes_.at(i);
    return campo;
}

void preparaGrade(ui::DBGrid* grade, DataSet* dados) {
    grade->setDataSet(dados);
    grade->setReadOnly(true);
    grade->setRowSelect(true);
    grade->setShowGrid(true);
    QHeaderView* titulos = grade->horizontalHeader();
    // The dialogs order rows through the header's sectionClicked signal, which needs clickable
    // sections.
    titulos->setSectionsClickable(true);
    titulos->setHighlightSections(false);
    titulos->setMouseTracking(true);  // hot tracking of the title under the mouse
    QFont negrito = titulos->font();
    negrito.setBold(true);
    titulos->setFont(negrito);
    titulos->setSectionResizeMode(QHeaderView::Interactive);
}

// A search that returns the same fields in the same order keeps the present columns, and with them
// the widths the user has set.
bool colunasDosCampos(ui::DBGrid* grade) {
    DataSet* dados = grade->dataSet();
    if (!dados || !dados->active()) return false;
    // A different count ends the comparison at once, so the loop does not ask the grid for a
    // column it lacks.
    bool iguais = grade->columnCount() == dados->fieldCount();
    for (int i = 0; iguais && i < dados->fieldCount(); ++i)
        iguais = grade->column(i).fieldName() == dados->fieldAt(i).fieldName();
    if (iguais) return false;
    grade->clearColumns();
    for (int i = 0; i < dados->fieldCount(); ++i) {
        const Field& f = dados->fieldAt(i);
        grade->addColumn(f.displayLabel(), f.fieldName());
    }
    grade->resizeColumnsToContents();
    // Caps wide columns after the fit to contents: 480 becomes 300, while 120 stays.
    for (int i = 0; i < grade->columnCount(); ++i)
        if (grade->columnWidth(i) > 300) grade->setColumnWidth(i, 300);
    return true;
}

void preencheCampos(QComboBox* lista, const DataSet* dados) {
    lista->clear();
    for (int i = 0; i < dados->fieldCount(); ++i) lista->addItem(dados->fieldAt(i).fieldName());
}

// In a list of five, position 3 selects index 2, while 0 or 9 falls back to index 0.
void selecionaPosicao(QComboBox* lista, int posicao) {
    const int i = posicao - 1;
    lista->setCurrentIndex(i >= 0 && i < lista->count() ? i : 0);
}

// Stops at the first match, because the removal shifts the indexes the loop relies on; a second
// item with the same text would stay.
void removeItem(QComboBox* lista, const QString& texto) {
    for (int i = 0; i < lista->count(); ++i)
        if (lista->itemText(i).toUpper() == texto.toUpper()) {
            lista->removeItem(i);
            return;
        }
}

bool ehEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

QKeyEvent* enterEm(const QObject* watched, const QWidget* alvo, QEvent* event) {
    // The event type is tested before the cast below, which is valid only for key events.
    if (watched != alvo || event->type() != QEvent::KeyPress) return nullptr;
    auto* tecla = static_cast<QKeyEvent*>(event);
    return ehEnter(tecla) ? tecla : nullptr;
}

// For a handled key the event is accepted and the dialogs skip QDialog::keyPressEvent, so Qt's own
// handling of Enter and Escape does not run as well. F3 with pesquisar disabled falls through to
// false like an unknown key.
bool teclaDaPesquisa(QDialog* dialogo, QKeyEvent* event, const QAction* pesquisar,
                     const std::function<void()>& enter, const std::function<void()>& esc,
                     const std::function<void()>& f3) {
    if (ehEnter(event)) {
        ui::guarded(dialogo, enter);
    } else if (event->key() == Qt::Key_Escape) {
        ui::guarded(dialogo, esc);
    } else if (event->key() == Qt::Key_F3 && pesquisar->isEnabled()) {
        ui::guarded(dialogo, f3);
    } else {
        return false;
    }
    event->accept();
    return true;
}

// The signal is emitted only if alvo has the CustomContextMenu policy. Its position is relative to
// alvo, hence the mapping to the screen. With menu as the context object, the connection ends when
// the menu is destroyed.
void menuDe(QWidget* alvo, QMenu* menu) {
    QObject::connect(alvo, &QWidget::customContextMenuRequested, menu,
                     [alvo, menu](const QPoint& pos) { menu->exec(alvo->mapToGlobal(pos)); });
}

Menus menusDaPesquisa(QDialog* dialogo, QWidget* grade, QWidget* palavra, QAction* pesquisar, QAction* ok,
                      QAction* cancela, QAction* localizar) {
    // The dialog is the parent of both menus and deletes them with itself.
    Menus menus{new QMenu(dialogo), new QMenu(dialogo)};
    menus.geral->setObjectName(QStringLiteral("PopupMenu1"));
    menus.geral->addAction(pesquisar);
    menus.geral->addSeparator();
    menus.geral->addAction(ok);
    menus.geral->addAction(cancela);
    menus.palavra->setObjectName(QStringLiteral("PopupMenu2"));
    menus.palavra->addAction(localizar);
    menuDe(dialogo, menus.geral);
    menuDe(grade, menus.geral);
    menuDe(palavra, menus.palavra);
    return menus;
}

// ---------------------------------------------------------------------------------------------
// Busca

QStringList Busca::base(const QString& sql, SearchWrapping forma) const {
    return consulta_->database().dialect().searchStatement(linhas(sql), forma);
}

// The parameter is looked up after the new text is set, so that it belongs to that text. A
// statement without a search condition has no such parameter, and valor is then ignored.
void Busca::aplica(const QStringList& sql, const QString& valor) {
    consulta_->close();
    consulta_->setSql(sql);
    if (Param* p = consulta_->params().find(kParametroPalavra)) {
        p->setValue(Value::fromString(valor));
        p->setDataType(consulta_->database().dialect().searchValueType());
    }
}

void Busca::abre(const QStringList& sql, const QString& valor) {
    aplica(sql, valor);
    consulta_->open();
}

QString Busca::predicado(const QString& textoOperador) {
    return Dialect::searchPredicate(operador(textoOperador), kParametroPalavra);
}

// The same case rule goes to the column expression and to the word, so both sides are compared
// alike. With "Contendo", the upper-case rule and " ana ", the value is built from "ANA". The word
// itself goes into valor and not into the condition line.
Condicao Busca::condicao(const QString& campo, const QString& textoOperador, const QString& palavra,
                         LetterCase regra) const {
    const SearchOperator op = operador(textoOperador);
    const Dialect& dialeto = consulta_->database().dialect();
    const QString coluna = dialeto.searchColumn(nomes_.nome(campo), regra, op);
    return {Dialect::searchConditionLine(coluna, predicado(textoOperador)),
            Dialect::searchValue(op, palavraComparada(palavra, regra))};
}

// sql may already carry a condition and an order: the old condition is replaced and the order
// lines are kept.
void Busca::procura(const QStringList& sql, const QStringList& condicoes, const QString& valor) {
    abre(comCondicao(sql, condicoes), valor);
}

// With no row it does nothing and the caller goes on. With two or more, the exception also skips
// whatever the caller would do after this call.
void Busca::aceitaLinhaUnica(QAbstractButton* ok) {
    if (consulta_->recordCount() == 1) {
        ok->click();
    } else if (consulta_->recordCount() >= 2) {
        consulta_->first();
        throw SilentAbort();  // the user chooses
    }
}

void Busca::ordenaPelaColuna(const ui::DBGrid* grade, int coluna) {
    if (coluna < 0 || coluna >= grade->columnCount()) return;
    ui::HourglassCursor ampulheta;
    const QString ordem = linhaDeOrdem(grade->column(coluna).fieldName());
    const Param* p = consulta_->params().find(kParametroPalavra);
    // The value is read before abre replaces the statement. It already has the form the operator
    // needs, so it is bound again unchanged.
    const QString valor = p ? p->asString() : QString();
    abre(comOrdem(consulta_->sql(), ordem), valor);
}

QString Busca::linhaDeOrdem(const QString& campo) const {
    return Dialect::searchOrderLine(nomes_.nome(campo));
}

// Position 1 is field 0. With four fields, 1 to 4 are accepted, while 0 and 5 raise the error.
const Field& Busca::campoDaColuna(int coluna) const {
    if (coluna < 1 || coluna > consulta_->fieldCount())
        throw Error(QStringLiteral("A consulta da pesquisa não tem a coluna %1 (tem %2)")
                        .arg(coluna)
                        .arg(consulta_->fieldCount()));
    return consulta_->fieldAt(coluna - 1);
}

Value Busca::valor(int coluna) const {
    return campoDaColuna(coluna).value();
}

QString Busca::texto(int coluna) const {
    return campoDaColuna(coluna).asString();
}

}  // namespace pesquisa
