// The generated form classes first: their setup code names the form after its singleton.
#include "ui_TF_PesquisaGlobal.h"
#include "ui_TF_PesquisaGlobal2.h"
#include "ui_TF_PesquisaGlobal5.h"

#include "forms_framework/pesquisa_global.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>

#include "forms_framework/pesquisa_comum.h"
#include "host_interface/shared_routines.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "platform/ui/hourglass.h"
#include "platform/ui/message_box.h"

using namespace platform;

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

// ---------------------------------------------------------------------------------------------
// What the dialogs share

namespace pesquisa {

namespace {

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

QStringList linhas(const QString& sql) {
    QString texto = sql;
    texto.remove(QLatin1Char('\r'));
    return texto.split(QLatin1Char('\n'));
}

namespace {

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
    if (where < 0) throw Error(QStringLiteral("A consulta da pesquisa perdeu a marca ") + marcaWhere);
    const int fim = order > where ? order : where + 1;  // the marker line goes in any case
    for (int i = fim - 1; i >= where; --i) r.removeAt(i);
    r.insert(where, marcaWhere);
    for (int i = 0; i < condicao.size(); ++i) r.insert(where + 1 + i, condicao.at(i));
    return r;
}

QStringList comOrdem(const QStringList& sql, const QString& ordem) {
    const QString marcaOrder = Dialect::searchOrderMarker();
    const int order = ultimaLinhaCom(sql, marcaOrder);
    QStringList r = order < 0 ? sql : sql.mid(0, order);
    r << marcaOrder << ordem;
    return r;
}

void NomesNoServidor::guarda(const DataSet* dados) {
    campos_.clear();
    nomes_.clear();
    for (int i = 0; i < dados->fieldCount(); ++i) {
        campos_ << dados->fieldAt(i).fieldName();
        nomes_ << dados->fieldAt(i).serverName();
    }
}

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
    titulos->setSectionsClickable(true);
    titulos->setHighlightSections(false);
    titulos->setMouseTracking(true);  // hot tracking of the title under the mouse
    QFont negrito = titulos->font();
    negrito.setBold(true);
    titulos->setFont(negrito);
    titulos->setSectionResizeMode(QHeaderView::Interactive);
}

bool colunasDosCampos(ui::DBGrid* grade) {
    DataSet* dados = grade->dataSet();
    if (!dados || !dados->active()) return false;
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
    for (int i = 0; i < grade->columnCount(); ++i)
        if (grade->columnWidth(i) > 300) grade->setColumnWidth(i, 300);
    return true;
}

void preencheCampos(QComboBox* lista, const DataSet* dados) {
    lista->clear();
    for (int i = 0; i < dados->fieldCount(); ++i) lista->addItem(dados->fieldAt(i).fieldName());
}

void selecionaPosicao(QComboBox* lista, int posicao) {
    const int i = posicao - 1;
    lista->setCurrentIndex(i >= 0 && i < lista->count() ? i : 0);
}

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

}  // namespace pesquisa

using namespace pesquisa;

namespace {

// The value of a 1-based column of the current row.
Value valorDaColuna(const DataSet* dados, int coluna) {
    if (coluna < 1 || coluna > dados->fieldCount())
        throw Error(QStringLiteral("A consulta da pesquisa não tem a coluna %1 (tem %2)")
                        .arg(coluna)
                        .arg(dados->fieldCount()));
    return dados->fieldAt(coluna - 1).value();
}

// The condition line of a search on the query, and the value its parameter takes.
struct Condicao {
    QString linha;
    QString valor;
};

Condicao condicaoDe(const Dialect& dialeto, const NomesNoServidor& nomes, const QString& campo,
                    const QString& textoOperador, const QString& predicado, const QString& palavra,
                    LetterCase regra) {
    const SearchOperator op = operador(textoOperador);
    const QString coluna = dialeto.searchColumn(nomes.nome(campo), regra, op);
    return {Dialect::searchConditionLine(coluna, predicado),
            Dialect::searchValue(op, palavraComparada(palavra, regra))};
}

// Sets the query's text and binds the search word, when the text carries it.
void aplica(Query* q, const QStringList& sql, const QString& valor) {
    q->close();
    q->setSql(sql);
    if (Param* p = q->params().find(kParametroPalavra)) {
        p->setValue(Value::fromString(valor));
        p->setDataType(q->database().dialect().searchValueType());
    }
}

// Connects a menu action (shown with its key; the keys themselves are handled by the dialog).
template <typename Fn>
void liga(QAction* acao, QObject* dono, Fn corpo) {
    QObject::connect(acao, &QAction::triggered, dono, ui::guardedSlot(dono, corpo));
}

template <typename Fn>
void liga(QToolButton* botao, QObject* dono, Fn corpo) {
    QObject::connect(botao, &QToolButton::clicked, dono, ui::guardedSlot(dono, corpo));
}

void menuDe(QWidget* alvo, QMenu* menu) {
    QObject::connect(alvo, &QWidget::customContextMenuRequested, menu,
                     [alvo, menu](const QPoint& pos) { menu->exec(alvo->mapToGlobal(pos)); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TF_PesquisaGlobal5

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : QDialog(parent),
      Query(new platform::Query(kDataBase, this)),
      ui(std::make_unique<Ui::TF_PesquisaGlobal5>()),
      nomes_(std::make_unique<NomesNoServidor>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Query->setObjectName(QStringLiteral("Query"));
    Query->afterOpen = [this](DataSet&) { QueryAfterOpen(); };
    preparaGrade(ui->DBGrid1, Query);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ui->Pesquisar1);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->OK1);
    PopupMenu1->addAction(ui->Cancela1);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopupMenu2->addAction(ui->Localizar1);
    menuDe(this, PopupMenu1);
    menuDe(ui->DBGrid1, PopupMenu1);
    menuDe(ui->Word_Search, PopupMenu2);

    liga(ui->B_OK, this, [this] { B_OKClick(); });
    liga(ui->B_Cancela, this, [this] { B_CancelaClick(); });
    liga(ui->B_Localiza, this, [this] { B_LocalizaClick(); });
    liga(ui->Pesquisar1, this, [this] { Pesquisar1Click(); });
    liga(ui->OK1, this, [this] { OK1Click(); });
    liga(ui->Cancela1, this, [this] { Cancela1Click(); });
    liga(ui->Localizar1, this, [this] { Localizar1Click(); });
    connect(ui->Word_Search, &QLineEdit::textChanged, this,
            ui::guardedSlot(this, [this] { Word_SearchChange(); }));
    connect(ui->DBGrid1, &ui::DBGrid::rowDoubleClicked, this,
            ui::guardedSlot(this, [this] { DBGrid1DblClick(); }));
    connect(ui->DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ui::guarded(this, [this, column] { DBGrid1TitleClick(column); }); });
    ui->Word_Search->installEventFilter(this);
    Word_SearchChange();
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() = default;

Value TF_PesquisaGlobal5::Open(const QString& sql, int resultField, int defaultField, int defaultOperator,
                               pgStyle style, const QString& orderField) {
    resultField_ = resultField;
    Query->close();
    const Dialect& dialeto = Query->database().dialect();
    QStringList texto = dialeto.searchStatement(linhas(sql), SearchWrapping::Plain);
    try {
        const QString ordem = orderField.trimmed();
        if (!ordem.isEmpty()) {
            // The order names the column as the server knows it: a first run that returns no row
            // tells the statement's columns.
            aplica(Query, comCondicao(texto, {Dialect::noRowsConditionLine()}), QString());
            Query->open();
            texto << Dialect::searchOrderLine(nomes_->nome(ordem));
            Query->close();
        }
        aplica(Query, texto, QString());
        Query->open();

        if (style == pgWordSearch) {
            ui->B_Localiza->show();
            ui->Panel1->show();
            ui->Pesquisar1->setEnabled(true);
            preencheCampos(ui->ComboBox1, Query);
            selecionaPosicao(ui->ComboBox1, defaultField);
            removeItem(ui->ComboBox1, QStringLiteral("ROWID"));
            selecionaPosicao(ui->ComboBox2, defaultOperator);
            Tag = 1;
        } else {
            ui->B_Localiza->hide();
            ui->Panel1->hide();
            ui->Pesquisar1->setEnabled(false);
            Tag = 0;
        }

        Value resultado = Value::null();
        if (exec() == QDialog::Accepted && Query->active()) resultado = valorDaColuna(Query, resultField_);
        Query->close();
        Tag = 0;
        return resultado;
    } catch (...) {
        Query->close();
        Tag = 0;
        throw;
    }
}

QString TF_PesquisaGlobal5::Predicado(const QString& operador, const QString&) const {
    return Dialect::searchPredicate(pesquisa::operador(operador), kParametroPalavra);
}

void TF_PesquisaGlobal5::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (Tag == 1) {
        ui->Word_Search->setFocus();
        ui->Word_Search->selectAll();
    } else {
        ui->DBGrid1->setFocus();
    }
}

void TF_PesquisaGlobal5::QueryAfterOpen() {
    nomes_->guarda(Query);
    colunasDosCampos(ui->DBGrid1);
    for (int c = 0; c < ui->DBGrid1->columnCount(); ++c)
        if (ui->DBGrid1->column(c).fieldName().toUpper() == QLatin1String("ROWID"))
            ui->DBGrid1->column(c).setVisible(false);
}

void TF_PesquisaGlobal5::B_OKClick() {
    accept();
}

void TF_PesquisaGlobal5::B_CancelaClick() {
    reject();
}

void TF_PesquisaGlobal5::B_LocalizaClick() {
    ui::HourglassCursor ampulheta;
    const Dialect& dialeto = Query->database().dialect();
    const Condicao c =
        condicaoDe(dialeto, *nomes_, ui->ComboBox1->currentText(), ui->ComboBox2->currentText(),
                   Predicado(ui->ComboBox2->currentText(), ui->Word_Search->text()), ui->Word_Search->text(),
                   regraCaixa(ui->RadioMaiuscula, ui->RadioMinuscula));
    aplica(Query, comCondicao(Query->sql(), {c.linha}), c.valor);
    Query->open();
    if (Query->recordCount() == 1) {
        ui->B_OK->click();
    } else if (Query->recordCount() >= 2) {
        Query->first();
        throw SilentAbort();  // the user chooses
    }
}

void TF_PesquisaGlobal5::Pesquisar1Click() {
    B_LocalizaClick();
}

void TF_PesquisaGlobal5::OK1Click() {
    ui->B_OK->click();
}

void TF_PesquisaGlobal5::Cancela1Click() {
    ui->B_Cancela->click();
}

void TF_PesquisaGlobal5::Localizar1Click() {
    B_LocalizaClick();
    if (isVisible()) ui->DBGrid1->setFocus();
}

void TF_PesquisaGlobal5::Word_SearchChange() {
    ui->B_Localiza->setEnabled(!ui->Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5::Word_SearchKeyDown(QKeyEvent* event) {
    if (ehEnter(event)) Localizar1Click();
}

void TF_PesquisaGlobal5::DBGrid1DblClick() {
    ui->B_OK->click();
}

void TF_PesquisaGlobal5::DBGrid1TitleClick(int column) {
    if (column < 0 || column >= ui->DBGrid1->columnCount()) return;
    ui::HourglassCursor ampulheta;
    const QString campo = ui->DBGrid1->column(column).fieldName();
    const QString ordem = Dialect::searchOrderLine(nomes_->nome(campo));
    const Param* p = Query->params().find(kParametroPalavra);
    const QString valor = p ? p->asString() : QString();
    aplica(Query, comOrdem(Query->sql(), ordem), valor);
    Query->open();
}

bool TF_PesquisaGlobal5::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->Word_Search && event->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(event);
        if (ehEnter(tecla)) {
            ui::guarded(this, [this, tecla] { Word_SearchKeyDown(tecla); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_PesquisaGlobal5::keyPressEvent(QKeyEvent* event) {
    if (ehEnter(event)) {
        ui::guarded(this, [this] { OK1Click(); });
    } else if (event->key() == Qt::Key_Escape) {
        ui::guarded(this, [this] { Cancela1Click(); });
    } else if (event->key() == Qt::Key_F3 && ui->Pesquisar1->isEnabled()) {
        ui::guarded(this, [this] { Pesquisar1Click(); });
    } else {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// TF_PesquisaGlobal2

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : QDialog(parent),
      Query(new platform::Query(kDataBase, this)),
      ui(std::make_unique<Ui::TF_PesquisaGlobal2>()),
      nomes_(std::make_unique<NomesNoServidor>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Query->setObjectName(QStringLiteral("Query"));
    Query->afterOpen = [this](DataSet&) {
        nomes_->guarda(Query);
        colunasDosCampos(ui->DBGrid1);
    };
    preparaGrade(ui->DBGrid1, Query);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ui->Pesquisar1);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->OK1);
    PopupMenu1->addAction(ui->Cancela1);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopupMenu2->addAction(ui->Localizar1);
    menuDe(this, PopupMenu1);
    menuDe(ui->DBGrid1, PopupMenu1);
    menuDe(ui->Word_Search, PopupMenu2);

    liga(ui->B_OK, this, [this] { B_OKClick(); });
    liga(ui->B_Cancela, this, [this] { B_CancelaClick(); });
    liga(ui->B_Pesquisa, this, [this] { B_PesquisaClick(); });
    liga(ui->Pesquisar1, this, [this] { Pesquisar1Click(); });
    liga(ui->OK1, this, [this] { OK1Click(); });
    liga(ui->Cancela1, this, [this] { Cancela1Click(); });
    liga(ui->Localizar1, this, [this] { Localizar1Click(); });
    connect(ui->DBGrid1, &ui::DBGrid::rowDoubleClicked, this,
            ui::guardedSlot(this, [this] { DBGrid1DblClick(); }));
    connect(ui->DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ui::guarded(this, [this, column] { DBGrid1TitleClick(column); }); });
    ui->Word_Search->installEventFilter(this);
    ui->DBGrid1->installEventFilter(this);
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2() = default;

Value TF_PesquisaGlobal2::Open(const QString& sql, int resultField, int defaultField, int defaultOperator,
                               pgStyle style) {
    resultField_ = resultField;
    Query->close();
    try {
        aplica(Query, Query->database().dialect().searchStatement(linhas(sql), SearchWrapping::Plain),
               QString());
        Query->open();
        if (style == pgWordSearch) {
            ui->Panel1->show();
            ui->Pesquisar1->setEnabled(true);
            preencheCampos(ui->ComboBox1, Query);
            selecionaPosicao(ui->ComboBox1, defaultField);
            selecionaPosicao(ui->ComboBox2, defaultOperator);
        } else {
            ui->Panel1->hide();
            ui->Pesquisar1->setEnabled(false);
        }
        Value resultado = Value::null();
        if (exec() == QDialog::Accepted && Query->active()) resultado = valorDaColuna(Query, resultField_);
        Query->close();
        return resultado;
    } catch (...) {
        Query->close();
        throw;
    }
}

QString TF_PesquisaGlobal2::Predicado(const QString& operador, const QString&) const {
    return Dialect::searchPredicate(pesquisa::operador(operador), kParametroPalavra);
}

void TF_PesquisaGlobal2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    if (ui->Panel1->isVisibleTo(this) && ui->Word_Search->isEnabled())
        ui->Word_Search->setFocus();
    else
        ui->DBGrid1->setFocus();
}

void TF_PesquisaGlobal2::B_OKClick() {
    accept();
}

void TF_PesquisaGlobal2::B_CancelaClick() {
    reject();
}

void TF_PesquisaGlobal2::B_PesquisaClick() {
    ui::HourglassCursor ampulheta;
    const Dialect& dialeto = Query->database().dialect();
    const Condicao c =
        condicaoDe(dialeto, *nomes_, ui->ComboBox1->currentText(), ui->ComboBox2->currentText(),
                   Predicado(ui->ComboBox2->currentText(), ui->Word_Search->text()), ui->Word_Search->text(),
                   regraCaixa(ui->RadioMaiuscula, ui->RadioMinuscula));
    aplica(Query, comCondicao(Query->sql(), {c.linha}), c.valor);
    Query->open();
}

void TF_PesquisaGlobal2::Pesquisar1Click() {
    B_PesquisaClick();
}

void TF_PesquisaGlobal2::OK1Click() {
    ui->B_OK->click();
}

void TF_PesquisaGlobal2::Cancela1Click() {
    ui->B_Cancela->click();
}

void TF_PesquisaGlobal2::Localizar1Click() {
    B_PesquisaClick();
    ui->DBGrid1->setFocus();
}

void TF_PesquisaGlobal2::Word_SearchKeyDown(QKeyEvent* event) {
    if (ehEnter(event)) Localizar1Click();
}

void TF_PesquisaGlobal2::DBGrid1KeyDown(QKeyEvent* event) {
    if (ehEnter(event)) ui->B_OK->click();
}

void TF_PesquisaGlobal2::DBGrid1DblClick() {
    ui->B_OK->click();
}

void TF_PesquisaGlobal2::DBGrid1TitleClick(int column) {
    if (column < 0 || column >= ui->DBGrid1->columnCount()) return;
    ui::HourglassCursor ampulheta;
    const QString campo = ui->DBGrid1->column(column).fieldName();
    const Param* p = Query->params().find(kParametroPalavra);
    const QString valor = p ? p->asString() : QString();
    aplica(Query, comOrdem(Query->sql(), Dialect::searchOrderLine(nomes_->nome(campo))), valor);
    Query->open();
}

bool TF_PesquisaGlobal2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && ehEnter(static_cast<QKeyEvent*>(event))) {
        auto* tecla = static_cast<QKeyEvent*>(event);
        if (watched == ui->Word_Search) {
            ui::guarded(this, [this, tecla] { Word_SearchKeyDown(tecla); });
            return true;
        }
        if (watched == ui->DBGrid1) {
            ui::guarded(this, [this, tecla] { DBGrid1KeyDown(tecla); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TF_PesquisaGlobal2::keyPressEvent(QKeyEvent* event) {
    if (ehEnter(event)) {
        ui::guarded(this, [this] { OK1Click(); });
    } else if (event->key() == Qt::Key_Escape) {
        ui::guarded(this, [this] { Cancela1Click(); });
    } else if (event->key() == Qt::Key_F3 && ui->Pesquisar1->isEnabled()) {
        ui::guarded(this, [this] { Pesquisar1Click(); });
    } else {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}

// ---------------------------------------------------------------------------------------------
// TF_PesquisaGlobal

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : QDialog(parent),
      Query(new platform::Query(kDataBase, this)),
      ui(std::make_unique<Ui::TF_PesquisaGlobal>()),
      nomes_(std::make_unique<NomesNoServidor>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Query->setObjectName(QStringLiteral("Query"));
    Query->afterOpen = [this](DataSet&) {
        nomes_->guarda(Query);
        colunasDosCampos(ui->DBGrid1);
    };
    preparaGrade(ui->DBGrid1, Query);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ui->Pesquisar1);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(ui->OK1);
    PopupMenu1->addAction(ui->Cancela1);
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    PopupMenu2->addAction(ui->Localizar1);
    menuDe(this, PopupMenu1);
    menuDe(ui->DBGrid1, PopupMenu1);
    menuDe(ui->Word_Search, PopupMenu2);
    ui->Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    menuDe(ui->Panel1, PopupMenu2);

    liga(ui->B_OK, this, [this] { B_OKClick(); });
    liga(ui->B_Cancela, this, [this] { B_CancelaClick(); });
    liga(ui->B_Pesquisa, this, [this] { B_PesquisaClick(); });
    liga(ui->Pesquisar1, this, [this] { Pesquisar1Click(); });
    liga(ui->OK1, this, [this] { OK1Click(); });
    liga(ui->Cancela1, this, [this] { Cancela1Click(); });
    liga(ui->Localizar1, this, [this] { Localizar1Click(); });
    connect(ui->DBGrid1, &ui::DBGrid::rowDoubleClicked, this,
            ui::guardedSlot(this, [this] { DBGrid1DblClick(); }));
    connect(ui->DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ui::guarded(this, [this, column] { DBGrid1TitleClick(column); }); });
}

TF_PesquisaGlobal::~TF_PesquisaGlobal() = default;

Value TF_PesquisaGlobal::Open() {
    Value resultado = Value::null();
    try {
        if (exec() == QDialog::Accepted && Query->active()) {
            resultado = valorDaColuna(Query, ResultField);
            resultados_.clear();
            for (int i = 0; i < Query->fieldCount(); ++i) resultados_ << Query->fieldAt(i).value();
        }
    } catch (...) {
        Query->close();
        throw;
    }
    Query->close();
    return resultado;
}

Value TF_PesquisaGlobal::GetResults(int index) const {
    if (index < 1 || index > resultados_.size()) return Value::null();
    return resultados_.at(index - 1);
}

void TF_PesquisaGlobal::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) ui::guarded(this, [this] { FormShow(); });
}

void TF_PesquisaGlobal::FormShow() {
    ui->Pesquisar1->setEnabled(WordSearch);
    ui->Word_Search->clear();
    if (WordSearch) {
        ui->Panel1->show();
        ui->Word_Search->setFocus();
        Query->close();
        Pesquisar1Click();
        return;
    }
    ui->Panel1->hide();
    ui->DBGrid1->setFocus();
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::B_OKClick() {
    accept();
}

void TF_PesquisaGlobal::B_CancelaClick() {
    reject();
}

void TF_PesquisaGlobal::B_PesquisaClick() {
    ui::HourglassCursor ampulheta;
    SearchOperator modo = SearchOperator::Contains;
    if (ui->RadioIniciado->isChecked())
        modo = SearchOperator::StartsWith;
    else if (ui->RadioFinalizado->isChecked())
        modo = SearchOperator::EndsWith;
    Param& p = Query->paramByName(QStringLiteral("WordSearch"));
    p.setAsString(Dialect::searchValue(modo, palavraComparada(ui->Word_Search->text(), LetterCase::Upper)));
    Query->close();
    Query->open();
}

void TF_PesquisaGlobal::Pesquisar1Click() {
    B_PesquisaClick();
}

void TF_PesquisaGlobal::OK1Click() {
    ui->B_OK->click();
}

void TF_PesquisaGlobal::Cancela1Click() {
    ui->B_Cancela->click();
}

void TF_PesquisaGlobal::Localizar1Click() {
    B_PesquisaClick();
}

void TF_PesquisaGlobal::DBGrid1DblClick() {
    ui->B_OK->click();
}

// Sorts by the clicked column; a second click on the same title reverses the order.
void TF_PesquisaGlobal::DBGrid1TitleClick(int column) {
    if (column < 0 || column >= ui->DBGrid1->columnCount()) return;
    ui::HourglassCursor ampulheta;
    const QString anterior = Query->sql().join(QLatin1Char('\n'));
    QVector<Param> parametros;
    for (int i = 0; i < Query->paramCount(); ++i) parametros << Query->params()[i];

    const QString nome = nomes_->nome(ui->DBGrid1->column(column).fieldName());
    const Dialect::StatementParts partes = Dialect::splitWhereOrder(anterior);
    const bool crescente =
        anterior.contains(Dialect::sortClause(nome, SortDirection::Ascending), Qt::CaseInsensitive);
    const QString ordem =
        partes.order.trimmed() == Dialect::quotedName(nome)
            ? QString()
            : Dialect::sortClause(nome, crescente ? SortDirection::Descending : SortDirection::Ascending);
    auto reabre = [this, &parametros](const QString& texto) {
        Query->close();
        Query->setSqlText(texto);
        for (const Param& p : parametros)
            if (Param* atual = Query->params().find(p.name())) *atual = p;
        Query->open();
    };
    try {
        reabre(Dialect::joinWhereOrder(partes.before, partes.condition, ordem));
    } catch (const Error&) {
        ui::showError(this, QStringLiteral("Erro no filtro!"));
        reabre(anterior);
        throw SilentAbort();
    }
}

void TF_PesquisaGlobal::keyPressEvent(QKeyEvent* event) {
    const bool noPainel = ui->Panel1->isAncestorOf(QApplication::focusWidget());
    if (ehEnter(event) && noPainel) {
        ui::guarded(this, [this] { Localizar1Click(); });
    } else if (ehEnter(event)) {
        ui::guarded(this, [this] { OK1Click(); });
    } else if (event->key() == Qt::Key_Escape) {
        ui::guarded(this, [this] { Cancela1Click(); });
    } else if (event->key() == Qt::Key_F3 && ui->Pesquisar1->isEnabled()) {
        ui::guarded(this, [this] { Pesquisar1Click(); });
    } else {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
}
