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

// All three start as null, so a dialog must be assigned before one of them is used.
TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;
TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;
TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

using namespace pesquisa;

// ---------------------------------------------------------------------------------------------
// TF_PesquisaGlobal5

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : QDialog(parent),
      Query(new platform::Query(kDataBase, this)),
      ui(std::make_unique<Ui::TF_PesquisaGlobal5>()),
      busca_(std::make_unique<Busca>(Query)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Query->setObjectName(QStringLiteral("Query"));
    // Runs after every open of the query, including those made by a search or a title click, so
    // the column names and the grid follow the current statement.
    Query->afterOpen = [this](DataSet&) { QueryAfterOpen(); };
    preparaGrade(ui->DBGrid1, Query);

    ligaComuns(this, ui.get(), ui->DBGrid1);

    liga(this, ui->B_Localiza, &QToolButton::clicked, [this] { B_LocalizaClick(); });
    liga(this, ui->Word_Search, &QLineEdit::textChanged, [this] { Word_SearchChange(); });
    liga(this, ui->DBGrid1, &ui::DBGrid::rowDoubleClicked, [this] { DBGrid1DblClick(); });
    // Connected without liga because the handler needs the column number, which has to be carried
    // into the guarded call.
    connect(ui->DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ui::guarded(this, [this, column] { DBGrid1TitleClick(column); }); });
    // Without the filter, Enter in the word field would travel on to the dialog's keyPressEvent
    // and accept the dialog instead of searching.
    ui->Word_Search->installEventFilter(this);
    // Setting up the connection emits no textChanged, so the button's first state is set by hand.
    Word_SearchChange();
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() = default;

// Opens the wrapped statement, sets up the search controls for the style and blocks in exec().
// Gives the value of column resultField of the current row, or null when the user cancels. Tag is
// 1 during a word search so that showEvent knows where to put the focus; it is reset and the query
// closed on both ways out.
Value TF_PesquisaGlobal5::Open(const QString& sql, int resultField, int defaultField, int defaultOperator,
                               pgStyle style, const QString& orderField) {
    resultField_ = resultField;
    Query->close();
    QStringList texto = busca_->base(sql, SearchWrapping::Plain);
    try {
        const QString ordem = orderField.trimmed();
        if (!ordem.isEmpty()) {
            // The order names the column as the server knows it: a first run that returns no row
            // tells the statement's columns.
            busca_->abre(comCondicao(texto, {Dialect::noRowsConditionLine()}), QString());
            // Must follow the first open: afterOpen has by then stored the server's column names,
            // and without them linhaDeOrdem would use the caller's name as it is. The names
            // outlast the close below.
            texto << busca_->linhaDeOrdem(ordem);
            Query->close();
        }
        busca_->abre(texto, QString());

        if (style == pgWordSearch) {
            ui->B_Localiza->show();
            ui->Panel1->show();
            ui->Pesquisar1->setEnabled(true);
            preencheCampos(ui->ComboBox1, Query);
            // defaultField counts all the statement's fields, so the choice is made before ROWID
            // leaves the list. With ROWID, COD, NOME and defaultField 3, NOME is selected and
            // stays so; after the removal, position 3 would lie beyond the two items and select
            // COD.
            selecionaPosicao(ui->ComboBox1, defaultField);
            removeItem(ui->ComboBox1, QStringLiteral("ROWID"));
            selecionaPosicao(ui->ComboBox2, defaultOperator);
            Tag = 1;
        } else {
            ui->B_Localiza->hide();
            ui->Panel1->hide();
            // Disabling the action also turns off F3, which teclaDaPesquisa checks against it.
            ui->Pesquisar1->setEnabled(false);
            Tag = 0;
        }

        Value resultado = Value::null();
        // A failed search can leave the query closed while the dialog is still open; accepting
        // then gives null. The value is read before the close, while there is still a current row.
        if (exec() == QDialog::Accepted && Query->active()) resultado = busca_->valor(resultField_);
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
    return Busca::predicado(operador);
}

// Spontaneous shows are skipped so that restoring the window does not move the focus. Selecting
// the whole word lets the user type over the previous one.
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

// The names are stored first, then the columns are matched to the fields. ROWID is hidden on each
// open because rebuilt columns start afresh; it stays a field of the query, so resultField may
// still point at it.
void TF_PesquisaGlobal5::QueryAfterOpen() {
    busca_->nomes().guarda(Query);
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

// Works on the query's current text, so an order set by a title click survives while the previous
// condition is replaced. A single match clicks B_OK from within this call.
void TF_PesquisaGlobal5::B_LocalizaClick() {
    ui::HourglassCursor ampulheta;
    const Condicao c =
        busca_->condicao(ui->ComboBox1->currentText(), ui->ComboBox2->currentText(), ui->Word_Search->text(),
                         regraCaixa(ui->RadioMaiuscula, ui->RadioMinuscula));
    busca_->procura(Query->sql(), {c.linha}, c.valor);
    busca_->aceitaLinhaUnica(ui->B_OK);
}

void TF_PesquisaGlobal5::Pesquisar1Click() {
    B_LocalizaClick();
}

// Going through the button gives the menu, Enter and a double click the same path as a mouse click
// on it.
void TF_PesquisaGlobal5::OK1Click() {
    ui->B_OK->click();
}

void TF_PesquisaGlobal5::Cancela1Click() {
    ui->B_Cancela->click();
}

void TF_PesquisaGlobal5::Localizar1Click() {
    B_LocalizaClick();
    // A single match has already accepted and hidden the dialog, and several matches leave by
    // exception, so this line moves the focus when the search found nothing.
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
    busca_->ordenaPelaColuna(ui->DBGrid1, column);
}

// Returning true stops the key here, so neither the line edit nor the dialog's keyPressEvent acts
// on the same Enter.
bool TF_PesquisaGlobal5::eventFilter(QObject* watched, QEvent* event) {
    if (QKeyEvent* tecla = enterEm(watched, ui->Word_Search, event)) {
        ui::guarded(this, [this, tecla] { Word_SearchKeyDown(tecla); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_PesquisaGlobal5::keyPressEvent(QKeyEvent* event) {
    if (!teclaDaPesquisa(
            this, event, ui->Pesquisar1, [this] { OK1Click(); }, [this] { Cancela1Click(); },
            [this] { Pesquisar1Click(); }))
        QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TF_PesquisaGlobal2

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : QDialog(parent),
      Query(new platform::Query(kDataBase, this)),
      ui(std::make_unique<Ui::TF_PesquisaGlobal2>()),
      busca_(std::make_unique<Busca>(Query)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Query->setObjectName(QStringLiteral("Query"));
    // Also runs when a search or a new order reopens the query, which keeps the stored names and
    // the grid's columns in step with it.
    Query->afterOpen = [this](DataSet&) {
        busca_->nomes().guarda(Query);
        colunasDosCampos(ui->DBGrid1);
    };
    preparaGrade(ui->DBGrid1, Query);

    ligaComuns(this, ui.get(), ui->DBGrid1);

    liga(this, ui->B_Pesquisa, &QToolButton::clicked, [this] { B_PesquisaClick(); });
    liga(this, ui->DBGrid1, &ui::DBGrid::rowDoubleClicked, [this] { DBGrid1DblClick(); });
    connect(ui->DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ui::guarded(this, [this, column] { DBGrid1TitleClick(column); }); });
    ui->Word_Search->installEventFilter(this);
    // The two filters give Enter a meaning by place: in the word field it searches, in the grid it
    // accepts the current row.
    ui->DBGrid1->installEventFilter(this);
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2() = default;

// Opens the wrapped statement, shows or hides the search panel for the style and runs the dialog
// modally. The result is column resultField of the current row, or null on cancel or when a failed
// search has left the query closed. The query is closed on every way out, also when the statement
// fails to open.
Value TF_PesquisaGlobal2::Open(const QString& sql, int resultField, int defaultField, int defaultOperator,
                               pgStyle style) {
    resultField_ = resultField;
    Query->close();
    try {
        busca_->abre(busca_->base(sql, SearchWrapping::Plain), QString());
        if (style == pgWordSearch) {
            ui->Panel1->show();
            ui->Pesquisar1->setEnabled(true);
            // The list is filled from the open query's fields, so this has to come after abre.
            preencheCampos(ui->ComboBox1, Query);
            selecionaPosicao(ui->ComboBox1, defaultField);
            selecionaPosicao(ui->ComboBox2, defaultOperator);
        } else {
            ui->Panel1->hide();
            ui->Pesquisar1->setEnabled(false);
        }
        Value resultado = Value::null();
        if (exec() == QDialog::Accepted && Query->active()) resultado = busca_->valor(resultField_);
        Query->close();
        return resultado;
    } catch (...) {
        Query->close();
        throw;
    }
}

QString TF_PesquisaGlobal2::Predicado(const QString& operador, const QString&) const {
    return Busca::predicado(operador);
}

void TF_PesquisaGlobal2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // isVisibleTo asks whether the panel would show along with the dialog, so it reflects the
    // show() or hide() made in Open.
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

// Replaces the condition in the current statement and keeps its order. The rows stay in the grid
// whatever their number, and the user accepts one.
void TF_PesquisaGlobal2::B_PesquisaClick() {
    ui::HourglassCursor ampulheta;
    const Condicao c =
        busca_->condicao(ui->ComboBox1->currentText(), ui->ComboBox2->currentText(), ui->Word_Search->text(),
                         regraCaixa(ui->RadioMaiuscula, ui->RadioMinuscula));
    busca_->procura(Query->sql(), {c.linha}, c.valor);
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

// With the focus moved to the grid, a second Enter reaches DBGrid1KeyDown and accepts the current
// row. If the search raises an error, the focus stays where it was.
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
    busca_->ordenaPelaColuna(ui->DBGrid1, column);
}

// Both branches consume the key, so one Enter does not also reach the dialog's keyPressEvent and
// accept a second time.
bool TF_PesquisaGlobal2::eventFilter(QObject* watched, QEvent* event) {
    if (QKeyEvent* tecla = enterEm(watched, ui->Word_Search, event)) {
        ui::guarded(this, [this, tecla] { Word_SearchKeyDown(tecla); });
        return true;
    }
    if (QKeyEvent* tecla = enterEm(watched, ui->DBGrid1, event)) {
        ui::guarded(this, [this, tecla] { DBGrid1KeyDown(tecla); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_PesquisaGlobal2::keyPressEvent(QKeyEvent* event) {
    if (!teclaDaPesquisa(
            this, event, ui->Pesquisar1, [this] { OK1Click(); }, [this] { Cancela1Click(); },
            [this] { Pesquisar1Click(); }))
        QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// TF_PesquisaGlobal

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : QDialog(parent),
      Query(new platform::Query(kDataBase, this)),
      ui(std::make_unique<Ui::TF_PesquisaGlobal>()),
      busca_(std::make_unique<Busca>(Query)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Query->setObjectName(QStringLiteral("Query"));
    // The names stored here are what DBGrid1TitleClick later uses to build its sort clause.
    Query->afterOpen = [this](DataSet&) {
        busca_->nomes().guarda(Query);
        colunasDosCampos(ui->DBGrid1);
    };
    preparaGrade(ui->DBGrid1, Query);

    ligaComuns(this, ui.get(), ui->DBGrid1);
    // The panel emits its context menu signal only under this policy. PopupMenu2 is created inside
    // ligaComuns, so these two lines must follow that call.
    ui->Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    menuDe(ui->Panel1, PopupMenu2);

    liga(this, ui->B_Pesquisa, &QToolButton::clicked, [this] { B_PesquisaClick(); });
    liga(this, ui->DBGrid1, &ui::DBGrid::rowDoubleClicked, [this] { DBGrid1DblClick(); });
    connect(ui->DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { ui::guarded(this, [this, column] { DBGrid1TitleClick(column); }); });
}

TF_PesquisaGlobal::~TF_PesquisaGlobal() = default;

// Takes no statement: the caller prepares Query, ResultField and WordSearch beforehand, and the
// query is opened by FormShow once exec() shows the dialog. On cancel the result is null and
// resultados_ keeps the values of the last accepted row.
Value TF_PesquisaGlobal::Open() {
    Value resultado = Value::null();
    try {
        if (exec() == QDialog::Accepted && Query->active()) {
            // Comes first so that a ResultField outside the columns raises its error before
            // resultados_ is touched.
            resultado = busca_->valor(ResultField);
            resultados_.clear();
            // The whole row is copied because the query is closed before Open returns, while
            // GetResults is called afterwards.
            for (int i = 0; i < Query->fieldCount(); ++i) resultados_ << Query->fieldAt(i).value();
        }
    } catch (...) {
        Query->close();
        throw;
    }
    Query->close();
    return resultado;
}

// Counts from 1: index 1 gives the first stored value. Index 0, an index beyond the row, or a call
// before any row was accepted gives null.
Value TF_PesquisaGlobal::GetResults(int index) const {
    if (index < 1 || index > resultados_.size()) return Value::null();
    return resultados_.at(index - 1);
}

void TF_PesquisaGlobal::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow opens the query and can raise an error; the guard handles it here so that it does
    // not escape into Qt's event code.
    if (!event->spontaneous()) ui::guarded(this, [this] { FormShow(); });
}

// The word is cleared on each show, so a search by word starts with an empty word and lists its
// rows at once through Pesquisar1Click. Otherwise the panel is hidden and the caller's statement
// is opened as it stands.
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

// Only the value of the parameter WordSearch changes; the caller's statement must contain it and
// stays as it is. The word is put in upper case ("ana" becomes "ANA"), so the statement has to
// compare it with upper-case data. With neither radio button checked, the search is for text
// containing the word.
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
    // The full text and copies of the parameters are kept, both to carry the search word over to
    // the new statement and to restore the old one if the new order fails.
    const QString anterior = Query->sql().join(QLatin1Char('\n'));
    QVector<Param> parametros;
    for (int i = 0; i < Query->paramCount(); ++i) parametros << Query->params()[i];

    const QString nome = busca_->nomes().nome(ui->DBGrid1->column(column).fieldName());
    const Dialect::StatementParts partes = Dialect::splitWhereOrder(anterior);
    // If the statement already holds the ascending clause for this column, the click asks for
    // descending. A first click on NOME finds no such clause and sorts ascending; the second finds
    // it and reverses.
    const bool crescente =
        anterior.contains(Dialect::sortClause(nome, SortDirection::Ascending), Qt::CaseInsensitive);
    // When the present order is just the quoted column name, the new order is left empty.
    const QString ordem =
        partes.order.trimmed() == Dialect::quotedName(nome)
            ? QString()
            : Dialect::sortClause(nome, crescente ? SortDirection::Descending : SortDirection::Ascending);
    // Setting the text comes before the parameters, which are matched by name to those of the new
    // text; a copy with no counterpart is skipped. The query is opened once they are all bound.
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
        // Brings back the previous rows before SilentAbort ends the handler, the user having
        // already seen the message.
        reabre(anterior);
        throw SilentAbort();
    }
}

void TF_PesquisaGlobal::keyPressEvent(QKeyEvent* event) {
    // Enter in the search panel searches; elsewhere it accepts.
    const bool noPainel = ui->Panel1->isAncestorOf(QApplication::focusWidget());
    if (!teclaDaPesquisa(
            this, event, ui->Pesquisar1,
            [this, noPainel] {
                if (noPainel)
                    Localizar1Click();
                else
                    OK1Click();
            },
            [this] { Cancela1Click(); }, [this] { Pesquisar1Click(); }))
        QDialog::keyPressEvent(event);
}
