// The generated form classes first: their setup code names the form after its singleton.
#include "ui_TF_PesquisaGlobal5Report.h"

#include "forms_framework/pesquisa_global5_report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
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
using namespace pesquisa;

// Runs a modal search over the statement in parametrosPesquisa and returns texts from the rows the
// user accepts. Open opens that statement unfiltered, binds the grid to its fields and enters the
// modal loop; showing the dialog queues a first search, and later searches rebuild the statement
// from the same parameters plus the current conditions. Accepting and rejecting both pass through
// done, which records whether OK was given, and Open reads the rows only afterwards. The
// parameters have to be filled before each call of Open, because they are cleared by the time it
// returns.
TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {

// The grid's columns: the tick (grdColunSelecionado), nine data columns (cxGrid1DBTableView1Column2
// to cxGrid1DBTableView1Column10) and the hidden active flag (grdAtivo).
constexpr int kColunaSel = 0;
constexpr int kUltimaColunaDados = 9;
constexpr int kColunaAtivo = 10;

// Name the statement must give its tick column in multiple-selection mode: the bulk buttons, the
// double click and the reading of the result look the field up by it.
const QString kSel = QStringLiteral("SEL");

enum class Desenho { Todos, Nenhum, Inverte };

// Draws two overlapping boxes on a transparent 18 by 18 pixmap. The second starts 5 pixels further
// right and down and is filled white, so it has to be drawn last to cover the first one's corner.
QIcon figura(Desenho desenho) {
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor azul(10, 36, 106);
    auto caixa = [&](const QRect& r, bool marcada) {
        p.setPen(QPen(azul, 1));
        p.setBrush(Qt::white);
        p.drawRect(r);
        if (!marcada) return;
        // The tick is two strokes meeting near the bottom: for the box at (1, 1) sized 10 by 10
        // they run from (3, 5) to (5, 8) and on to (9, 3).
        p.setPen(QPen(QColor(0, 120, 0), 2));
        p.drawLine(r.left() + 2, r.center().y(), r.center().x(), r.bottom() - 2);
        p.drawLine(r.center().x(), r.bottom() - 2, r.right() - 1, r.top() + 2);
    };
    switch (desenho) {
        case Desenho::Todos:
            caixa(QRect(1, 1, 10, 10), true);
            caixa(QRect(6, 6, 10, 10), true);
            break;
        case Desenho::Nenhum:
            caixa(QRect(1, 1, 10, 10), false);
            caixa(QRect(6, 6, 10, 10), false);
            break;
        case Desenho::Inverte:
            caixa(QRect(1, 1, 10, 10), true);
            caixa(QRect(6, 6, 10, 10), false);
            break;
    }
    return QIcon(pm);
}

// The three tick rules share one signature so that marcaTodos can take any of them; this one and
// desmarcar ignore the current value.
int marcar(int) {
    return 1;
}
int desmarcar(int) {
    return 0;
}
// Only 1 counts as ticked: 1 becomes 0, while 0 or another number becomes 1.
int inverter(int atual) {
    return atual == 1 ? 0 : 1;
}

}  // namespace

// Members are initialised in the order of their declaration, and busca_ is built from Query, so
// Query has to stay declared before it.
TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : QDialog(parent),
      Query(new platform::Query(kDataBase, this)),
      ui(std::make_unique<Ui::TF_PesquisaGlobal5Report>()),
      busca_(std::make_unique<Busca>(Query)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Query->setObjectName(QStringLiteral("Query"));
    // Ticking edits and posts rows of the query. With cached updates and an update object that
    // holds no statement, those posts stay in the dialog's copy of the rows.
    Query->setCachedUpdates(true);
    Query->setUpdateObject(&semGravacao_);
    // Runs after the base statement opens too, so the field names are stored before
    // B_LocalizaClick asks nomes() for the active flag's name.
    Query->afterOpen = [this](DataSet&) { busca_->nomes().guarda(Query); };

    ui::DBGrid* g = ui->cxGrid1DBTableView1;
    g->setDataSet(Query);
    g->setRowSelect(true);
    g->setShowGrid(true);
    // Columns are added in the order of the constants above, which the other methods use as
    // indexes: 0 the tick, 1 to 9 the data, 10 the flag. The tick alone is not set read-only.
    // Names and captions stay blank until Open has a statement.
    g->addColumn(QString(), QString()).setCheckBox(true);
    for (int c = 1; c <= kUltimaColunaDados; ++c) g->addColumn(QString(), QString()).setReadOnly(true);
    g->addColumn(QString(), QString()).setReadOnly(true).setVisible(false);
    g->setTextColorHook(
        [this](int row) -> std::optional<QColor> { return cxGrid1DBTableView1CustomDrawCell(row); });

    ui->b_SelecionarTodos->setIcon(figura(Desenho::Todos));
    ui->b_DesmarcarTodos->setIcon(figura(Desenho::Nenhum));
    ui->b_InverterSelecao->setIcon(figura(Desenho::Inverte));

    ligaComuns(this, ui.get(), g);

    liga(this, ui->B_Localiza, &QToolButton::clicked, [this] { B_LocalizaClick(); });
    liga(this, ui->Word_Search, &QLineEdit::textChanged, [this] { Word_SearchChange(); });
    liga(this, ui->chkAtivos, &QCheckBox::clicked, [this] { chkAtivosClick(); });
    liga(this, ui->chkInativos, &QCheckBox::clicked, [this] { chkInativosClick(); });
    liga(this, ui->b_SelecionarTodos, &QToolButton::clicked, [this] { b_SelecionarTodosClick(); });
    liga(this, ui->b_DesmarcarTodos, &QToolButton::clicked, [this] { b_DesmarcarTodosClick(); });
    liga(this, ui->b_InverterSelecao, &QToolButton::clicked, [this] { b_InverterSelecaoClick(); });
    liga(this, g, &ui::DBGrid::rowDoubleClicked, [this] { cxGrid1DBTableView1DblClick(); });
    ui->Word_Search->installEventFilter(this);
    // No textChanged has arrived yet, so the search button's first state is set by a direct call.
    Word_SearchChange();
    FormCreate();
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report() = default;

ui::DBGrid* TF_PesquisaGlobal5Report::grade() const {
    return ui->cxGrid1DBTableView1;
}

void TF_PesquisaGlobal5Report::FormCreate() {
    LimpaParametros();
}

void TF_PesquisaGlobal5Report::LimpaParametros() {
    parametrosPesquisa = TParametrosPesquisa();
}

QStringList TF_PesquisaGlobal5Report::consultaBase() const {
    return busca_->base(parametrosPesquisa.Sql, SearchWrapping::Aliased);
}

// Opens the statement without search conditions, so that Open can read its fields and fill the
// column list before the first search runs.
void TF_PesquisaGlobal5Report::MontaConsulta() {
    Query->close();
    Query->setSql(consultaBase());
    Query->open();
}

std::optional<QStringList> TF_PesquisaGlobal5Report::Open() {
    std::optional<QStringList> resultado;
    ui::DBGrid* g = ui->cxGrid1DBTableView1;
    try {
        TParametrosPesquisa& p = parametrosPesquisa;
        const bool multipla = p.utilizaMultiplasSelecao;
        ui->pnlMultiplasSelecao->setVisible(multipla);
        g->column(kColunaSel).setVisible(multipla);

        // When the caller names no flag column, a statement whose text contains ATIVO, in upper or
        // lower case, gets that name, and with it the active/inactive panel.
        if (p.nomeCampoAtivo.isEmpty() && p.Sql.toUpper().contains(QLatin1String("ATIVO")))
            p.nomeCampoAtivo = QStringLiteral("ATIVO");
        ui->pnlAtivo->setVisible(!p.nomeCampoAtivo.isEmpty());
        g->column(kColunaAtivo).setFieldName(p.nomeCampoAtivo);
        // The dialog can be opened again with another statement: names left from the earlier one
        // are cleared before the new query opens.
        for (int c = kColunaSel; c <= kUltimaColunaDados; ++c) g->column(c).setFieldName(QString());

        MontaConsulta();

        ui->B_Localiza->show();
        ui->Panel1->show();
        ui->Pesquisar1->setEnabled(true);

        preencheCampos(ui->ComboBox1, Query);
        QString nomeAtivo;
        for (int i = 0; i < Query->fieldCount(); ++i) {
            const QString nome = Query->fieldAt(i).fieldName();
            if (!p.nomeCampoAtivo.isEmpty() && nome.toUpper() == p.nomeCampoAtivo.toUpper()) nomeAtivo = nome;
            // A statement with more columns than the grid holds shows the first ones.
            const int coluna = multipla ? i : i + 1;
            if (coluna <= kColunaAtivo) g->column(coluna).setFieldName(nome);
        }
        if (!nomeAtivo.isEmpty()) removeItem(ui->ComboBox1, nomeAtivo);

        // Data columns below k are shown. The flag has already left the list but SEL is still in
        // it: SEL, three data fields and the flag give k = 4, so columns 1 to 3 show. Without SEL
        // the count is 3 and the added 1 gives the same k.
        const int k = static_cast<int>(ui->ComboBox1->count()) + (multipla ? 0 : 1);
        for (int c = 1; c <= kUltimaColunaDados; ++c) g->column(c).setVisible(c < k);
        // A column without a caption shows its field name: the tick column's title is a blank.
        for (int c = 0; c <= kUltimaColunaDados; ++c)
            g->column(c).setCaption(c == kColunaSel && multipla ? QStringLiteral(" ")
                                                                : g->column(c).fieldName());

        if (ui->ComboBox1->count() > 3) {
            g->fitColumnsToWidth(false);
            g->resizeColumnsToContents();
        } else {
            g->fitColumnsToWidth(true);
        }
        // SEL leaves the list only now because the two counts above include it, and before the
        // preselection so that DefaultField counts data columns: with SEL, A and B, position 2 is
        // B.
        removeItem(ui->ComboBox1, kSel);
        selecionaPosicao(ui->ComboBox1, p.DefaultField);
        selecionaPosicao(ui->ComboBox2, p.DefaultOperator);

        // Clears the OK of an earlier call; done sets it again while the modal loop runs.
        fechouComOk_ = false;
        exec();
        if (fechouComOk_) {
            resultado = QStringList();
            if (multipla) {
                Query->first();
                // A single row is returned whether or not it is ticked. ResultField counts data
                // columns, so 1 reads the statement's second column, after SEL. With several rows
                // and no tick the list stays empty.
                if (Query->recordCount() == 1) {
                    resultado->append(busca_->texto(p.ResultField + 1));
                } else {
                    const Field& sel = Query->fieldByName(kSel);
                    for (int r = 0; r < Query->recordCount(); ++r) {
                        Query->setCurrentRow(r);
                        if (sel.asInteger() == 1) resultado->append(busca_->texto(p.ResultField + 1));
                    }
                }
            } else {
                // An OK with no rows gives a list holding one empty text, which differs from the
                // missing result of a cancelled search.
                resultado->append(Query->active() && !Query->isEmpty() ? busca_->texto(p.ResultField)
                                                                       : QString());
            }
            // On OK the reset waits until here because ResultField was still needed above; on
            // cancel FormCloseQuery has already done it.
            LimpaParametros();
        }
    } catch (const Error& e) {
        LimpaParametros();
        Query->close();
        ui::handleException(this, e);
    } catch (const std::exception& e) {
        LimpaParametros();
        Query->close();
        ui::handleException(this, Error(QString::fromLocal8Bit(e.what())));
    }
    Query->close();
    return resultado;
}

// The word is ignored: the operator alone shapes the comparison, and B_LocalizaClick passes the
// word on separately as c.valor.
QString TF_PesquisaGlobal5Report::Predicado(const QString& operador, const QString&) const {
    return Busca::predicado(operador);
}

void TF_PesquisaGlobal5Report::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // must not reset the check boxes and search again.
    if (event->spontaneous()) return;
    ui->Word_Search->setFocus();
    // The first search may accept its only row and close the dialog: it runs once the dialog's
    // modal loop is running.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) ui::guarded(this, [this] { FormShow(); });
    });
}

void TF_PesquisaGlobal5Report::FormShow() {
    ui->Word_Search->setFocus();
    ui->Word_Search->selectAll();
    // setChecked does not emit clicked, so these two lines start no search of their own and the
    // single call below runs with the final state: active rows only.
    ui->chkInativos->setChecked(false);
    ui->chkAtivos->setChecked(true);
    B_LocalizaClick();
}

bool TF_PesquisaGlobal5Report::FormCloseQuery() {
    if (!fechouComOk_) LimpaParametros();
    return true;
}

// The flag is set before FormCloseQuery, which reads it to decide whether the parameters are
// dropped. Closing by the title bar also comes here, through reject.
void TF_PesquisaGlobal5Report::done(int result) {
    fechouComOk_ = result == QDialog::Accepted;
    if (!FormCloseQuery()) return;
    QDialog::done(result);
}

void TF_PesquisaGlobal5Report::B_OKClick() {
    accept();
}

void TF_PesquisaGlobal5Report::B_CancelaClick() {
    reject();
}

void TF_PesquisaGlobal5Report::B_LocalizaClick() {
    // isVisibleTo gives the panel's own setting even while the dialog itself is hidden, so it
    // tells whether Open found a flag column.
    const bool comAtivo = ui->pnlAtivo->isVisibleTo(this);
    const bool ativos = ui->chkAtivos->isChecked();
    const bool inativos = ui->chkInativos->isChecked();
    // With neither situation ticked the rows on screen stay as they were and no query runs.
    if (comAtivo && !ativos && !inativos) {
        ui::showInformation(this, QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        return;
    }
    ui::HourglassCursor ampulheta;
    const Condicao c =
        busca_->condicao(ui->ComboBox1->currentText(), ui->ComboBox2->currentText(), ui->Word_Search->text(),
                         regraCaixa(ui->RadioMaiuscula, ui->RadioMinuscula));
    QStringList condicao{c.linha};
    // The active flag: the rows of the situations ticked (both ticked: every row).
    if (comAtivo && ativos != inativos)
        condicao << Query->database().dialect().flagConditionLine(
            busca_->nomes().nome(parametrosPesquisa.nomeCampoAtivo), ativos);
    busca_->procura(consultaBase(), condicao, c.valor);
    busca_->aceitaLinhaUnica(ui->B_OK);
}

void TF_PesquisaGlobal5Report::Pesquisar1Click() {
    B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::OK1Click() {
    ui->B_OK->click();
}

void TF_PesquisaGlobal5Report::Cancela1Click() {
    ui->B_Cancela->click();
}

void TF_PesquisaGlobal5Report::Localizar1Click() {
    B_LocalizaClick();
    // The search may have accepted its only row and closed the dialog; the focus moves to the grid
    // only if it is still open.
    if (isVisible()) ui->cxGrid1DBTableView1->setFocus();
}

void TF_PesquisaGlobal5Report::Word_SearchChange() {
    // This governs the button alone: the first search, the check boxes and Enter call the search
    // directly and run with an empty word too.
    ui->B_Localiza->setEnabled(!ui->Word_Search->text().isEmpty());
}

void TF_PesquisaGlobal5Report::Word_SearchKeyDown(QKeyEvent* event) {
    if (ehEnter(event)) Localizar1Click();
}

void TF_PesquisaGlobal5Report::chkAtivosClick() {
    B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::chkInativosClick() {
    B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick() {
    if (!Query->active() || Query->isEmpty()) return;
    // The row is ticked and posted before OK, so that Open finds it among the ticked rows,
    // together with those ticked earlier.
    if (parametrosPesquisa.utilizaMultiplasSelecao) {
        Query->edit();
        Query->fieldByName(kSel).setAsInteger(1);
        Query->post();
    }
    ui->B_OK->click();
}

QColor TF_PesquisaGlobal5Report::cxGrid1DBTableView1CustomDrawCell(int row) const {
    const ui::DBGrid* g = ui->cxGrid1DBTableView1;
    if (g->column(kColunaAtivo).fieldName().isEmpty()) return QColor(Qt::black);
    // The flag is read from the hidden column as displayed text, so any text but "1", an empty one
    // included, turns the row red.
    const QString mostrado = g->model()->index(row, kColunaAtivo).data().toString();
    return mostrado == QLatin1String("1") ? QColor(Qt::black) : QColor(Qt::red);
}

// Walks all the rows, giving each SEL the value novo returns for its current one; sel follows the
// current row as it moves. The bookmark is restored before the controls are enabled again, so the
// user's row is current when the grid resumes.
void TF_PesquisaGlobal5Report::marcaTodos(int (*novo)(int atual)) {
    if (!Query->active() || Query->isEmpty()) return;
    const DataSet::Bookmark marca = Query->bookmark();
    const Field& sel = Query->fieldByName(kSel);
    Query->disableControls();
    try {
        for (int r = 0; r < Query->recordCount(); ++r) {
            Query->setCurrentRow(r);
            Query->edit();
            Query->fieldByName(kSel).setAsInteger(novo(sel.asInteger()));
            Query->post();
        }
    } catch (...) {
        // A failed row may still be in edit state and is cancelled; rows posted before it keep
        // their new ticks. The controls are enabled before the error goes on, or the grid would
        // stay frozen.
        if (Query->state() != DataSetState::Browse) Query->cancel();
        Query->enableControls();
        throw;
    }
    Query->gotoBookmark(marca);
    Query->enableControls();
}

void TF_PesquisaGlobal5Report::b_SelecionarTodosClick() {
    marcaTodos(marcar);
}

void TF_PesquisaGlobal5Report::b_DesmarcarTodosClick() {
    marcaTodos(desmarcar);
}

void TF_PesquisaGlobal5Report::b_InverterSelecaoClick() {
    marcaTodos(inverter);
}

bool TF_PesquisaGlobal5Report::eventFilter(QObject* watched, QEvent* event) {
    if (QKeyEvent* tecla = enterEm(watched, ui->Word_Search, event)) {
        ui::guarded(this, [this, tecla] { Word_SearchKeyDown(tecla); });
        // Enter is consumed here, so it does not go on to the dialog, where it could press the
        // default button.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_PesquisaGlobal5Report::keyPressEvent(QKeyEvent* event) {
    // Keys the shared handler does not take keep QDialog's own behaviour.
    if (!teclaDaPesquisa(
            this, event, ui->Pesquisar1, [this] { OK1Click(); }, [this] { Cancela1Click(); },
            [this] { Pesquisar1Click(); }))
        QDialog::keyPressEvent(event);
}
