/*
 * Shows purchase orders and redespacho orders in two tabbed grids, searches them by company, dates
 * and situation, and opens the physical check or the label form for the current row. Each search
 * closes and reopens the query of the active tab; its beforeOpen handler copies the filter
 * controls into the parameters, and its afterOpen handler switches buttons by whether rows came.
 * The active tab is the shared state that decides which query, stored procedure and detail form an
 * action uses. Handlers run inside a guard, so they may throw to stop, and the filters must hold
 * their values before a list opens.
 */
#include "supply_check/conferencia_fisica_redespacho.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>

#include "host_interface/datamodule_library.h"
#include "host_interface/shared_routines.h"
#include "platform/db/errors.h"
#include "platform/ui/data_widgets.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "platform/ui/message_box.h"
#include "supply_check/conferencia_fisica_redespacho_compras_detalhe.h"
#include "supply_check/conferencia_fisica_redespacho_detalhe.h"
#include "supply_check/conferencia_fisica_redespacho_imprime_etiqueta.h"
#include "ui_TF_ConferenciaFisicaRedespacho.h"

using namespace platform;

namespace {

// Rows a list reads before it shows: more than a maximised window holds.
constexpr int kPrimeirasLinhas = 250;

// The queries take each situation filter as the text "S" or "N", so an unchecked box still sends a
// value and never a NULL.
QString simNao(const QCheckBox* box) {
    return box->isChecked() ? QStringLiteral("S") : QStringLiteral("N");
}

// One grid column. Columns with the same `banda` text share one band, so the text must be spelled
// alike in each of them.
struct Coluna {
    const char* banda;
    const char* titulo;
    const char* campo;
    int largura;  // share of the grid's width
};

// Binds the grid to its query and builds the bands before the columns, because a column needs the
// index of its band. Bands keep the order in which they first appear: the purchase list's 14
// columns give "Ordem de Compra", "Conferência Física" and "Fechamento".
void montaGrade(ui::DBGrid* grade, Query* dados, std::initializer_list<Coluna> colunas) {
    grade->setDataSet(dados);
    QStringList bandas;
    for (const Coluna& c : colunas) {
        const QString banda = QString::fromUtf8(c.banda);
        if (!bandas.contains(banda)) bandas << banda;
    }
    // Runs parallel to `bandas`: position i holds the index addBand returned for band i, so the
    // column loop finds a band by its text and does not assume that the grid numbers from 0.
    QList<int> indices;
    for (const QString& b : bandas) indices << grade->addBand(b);
    for (const Coluna& c : colunas) {
        grade->addColumn(QString::fromUtf8(c.titulo), QString::fromLatin1(c.campo))
            .setBand(indices.at(bandas.indexOf(QString::fromUtf8(c.banda))))
            .setWidth(c.largura);
    }
    grade->setReadOnly(true);
    grade->setRowSelect(true);
    grade->fitColumnsToWidth(true);
}

}  // namespace

// The queries get their SQL, handlers and packet size first, then the grids and signals are bound,
// and FormCreate comes last because it runs the first search and needs all of these in place.
TF_ConferenciaFisicaRedespacho::TF_ConferenciaFisicaRedespacho(QWidget* parent)
    : TF_Single_Form5(parent),
      Q_Empresa(new Query(kDataBase, this)),
      Qr_Compras(new Query(kDataBase, this)),
      Q_Redespacho(new Query(kDataBase, this)),
      SP_Gera_Conferencia_Fisica_Oc(kDataBase),
      SP_Gera_ordem_Compra_Redespacho(kDataBase),
      ui(std::make_unique<Ui::TF_ConferenciaFisicaRedespacho>()) {
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespacho"));
    setWindowTitle(QStringLiteral("Conferência Física de Suprimentos"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(1024, 640);
    auto* content = new QWidget;
    ui->setupUi(content);
    setContent(content);

    Q_Empresa->setObjectName(QStringLiteral("Q_Empresa"));
    Q_Empresa->loadSql(QStringLiteral("supply_check/q_empresa"));
    Qr_Compras->setObjectName(QStringLiteral("Qr_Compras"));
    Qr_Compras->loadSql(QStringLiteral("supply_check/qr_compras"));
    // The parameters are filled at each open, so any close and open, wherever it is called from,
    // searches with what the controls show at that moment.
    Qr_Compras->beforeOpen = [this](DataSet&) { Qr_ComprasBeforeOpen(); };
    Qr_Compras->afterOpen = [this](DataSet&) { Qr_ComprasAfterOpen(); };
    Q_Redespacho->setObjectName(QStringLiteral("Q_Redespacho"));
    Q_Redespacho->loadSql(QStringLiteral("supply_check/q_redespacho"));
    Q_Redespacho->beforeOpen = [this](DataSet&) { Q_RedespachoBeforeOpen(); };
    Q_Redespacho->afterOpen = [this](DataSet&) { Q_RedespachoAfterOpen(); };
    SP_Gera_Conferencia_Fisica_Oc.setStoredProcName(QStringLiteral("KAVRO_MAT.GERA_CONFERENCIA_FISICA_OC"));
    SP_Gera_ordem_Compra_Redespacho.setStoredProcName(
        QStringLiteral("KAVRO_MAT.GERA_ORDEM_COMPRA_REDESPACHO"));

    // The two lists may hold thousands of orders: the first rows show at once and the others come
    // while the window keeps answering. Nothing of the screen needs every row at open: the buttons
    // follow whether there is a first row, and "Conferir" and the forms it opens use the current
    // one. An error while the rest is read is told as a failed search: the list closes, the
    // buttons go off and the error dialog shows it.
    for (Query* lista : {Qr_Compras, Q_Redespacho}) {
        lista->setPacketRows(kPrimeirasLinhas);
        lista->onFetchError = [this](DataSet&, const Error& erro) {
            ligaBotoes(false);
            ui::handleException(this, erro);
        };
    }

    // The box is keyed by CODIGO_EMPRESA, and that key is what both lists later receive as their
    // company parameter.
    ui->cmbEmpresa->setListSource(Q_Empresa, QStringLiteral("CODIGO_EMPRESA"),
                                  QStringLiteral("RAZAO_SOCIAL"));

    // The widths here add up to 1290, so the supplier's name, at 200, gets about 15.5% of the
    // grid.
    montaGrade(ui->View_Compras, Qr_Compras,
               {{"Ordem de Compra", "Ano", "ANO_ORDEM_COMPRA", 45},
                {"Ordem de Compra", "Número", "NUMERO_ORDEM_COMPRA", 75},
                {"Ordem de Compra", "Emissão", "DATA_EMISSAO", 80},
                {"Ordem de Compra", "Código", "CODIGO_FORNECEDOR", 55},
                {"Ordem de Compra", "Fornecedor", "RAZAO_SOCIAL_FORNECEDOR", 200},
                {"Ordem de Compra", "Previsão Entrega", "PREVISAO_ENTREGA", 85},
                {"Conferência Física", "Situação", "SITUACAO_COMPRA", 120},
                {"Conferência Física", "Usuário Criação", "USUARIO_CRIACAO", 110},
                {"Conferência Física", "Data Criação", "DATA_CRIACAO", 120},
                {"Conferência Física", "Documento", "NUMERO_NOTA_ENTRADA", 75},
                {"Conferência Física", "Série", "SERIE", 45},
                {"Conferência Física", "Situação Nota", "SITUACAO_DESCRICAO_NOTA", 90},
                {"Fechamento", "Usuário", "USUARIO_FECHAMENTO", 110},
                {"Fechamento", "Data", "DATA_FECHAMENTO", 80}});
    montaGrade(ui->View_Redespacho, Q_Redespacho,
               {{"Ordem de Compra", "Destino", "CODIGO_EMPRESA", 55},
                {"Ordem de Compra", "Razão Social", "RAZAO_SOCIAL_EMPRESA", 180},
                {"Ordem de Compra", "Ano", "ANO_ORDEM_COMPRA", 45},
                {"Ordem de Compra", "Número", "NUMERO_ORDEM_COMPRA", 75},
                {"Ordem de Compra", "Emissão", "DATA_EMISSAO", 80},
                {"Ordem de Compra", "Código", "CODIGO_FORNECEDOR", 55},
                {"Ordem de Compra", "Fornecedor", "RAZAO_SOCIAL_FORNECEDOR", 200},
                {"Ordem de Compra", "Previsão Entrega", "PREVISAO_ENTREGA", 85},
                {"Redespacho", "Situação", "SITUACAO_REDESPACHO", 120},
                {"Redespacho", "Chegada", "DATA_CHEGADA_REDESPACHO", 80},
                {"Redespacho", "Documento", "DOCUMENTO_REDESPACHO", 90}});

    // The handlers may throw, as B_LocalizaClick does to stop a search, and an exception must not
    // escape into Qt's event loop; the guarded slot stands between them.
    connect(ui->B_Localiza, &QToolButton::clicked, this,
            ui::guardedSlot(this, [this] { B_LocalizaClick(); }));
    connect(ui->B_Conferir, &QToolButton::clicked, this,
            ui::guardedSlot(this, [this] { B_ConferirClick(); }));
    connect(ui->B_ImprimirEtiqueta, &QToolButton::clicked, this,
            ui::guardedSlot(this, [this] { B_ImprimirEtiquetaClick(); }));
    connect(ui->PgC_Suprimentos, &QTabWidget::currentChanged, this,
            ui::guardedSlot(this, [this] { PgC_SuprimentosChange(); }));
    // Both grids use the same double-click handler, since B_ConferirClick picks the list from the
    // active tab.
    connect(ui->View_Compras, &ui::DBGrid::rowDoubleClicked, this,
            ui::guardedSlot(this, [this] { View_RedespachoDblClick(); }));
    connect(ui->View_Redespacho, &ui::DBGrid::rowDoubleClicked, this,
            ui::guardedSlot(this, [this] { View_RedespachoDblClick(); }));

    // Without the data module the screen works the same but does not reopen its lists when a
    // connection is adopted.
    if (DataModule_Library)
        connect(DataModule_Library, &TDataModule_Library::conexaoAdotada, this,
                ui::guardedSlot(this, [this] { reabreAposConexao(); }));

    // The creation step is an event handler like any other: an error of its first search reaches
    // the error dialog, and the screen is still created (with its list closed).
    ui::guarded(this, [this] { FormCreate(); });
}

// Defined here, where the generated header makes the Ui class complete, as destroying its
// std::unique_ptr requires.
TF_ConferenciaFisicaRedespacho::~TF_ConferenciaFisicaRedespacho() = default;

// Any page other than TabS_Compra counts as redespacho for the callers.
bool TF_ConferenciaFisicaRedespacho::abaComprasAtiva() const {
    return ui->PgC_Suprimentos->currentWidget() == ui->TabS_Compra;
}

// Sets the company and both dates before searching, because the beforeOpen handlers read them. The
// company list is opened before its key is set, so that the key has a row to match.
void TF_ConferenciaFisicaRedespacho::FormCreate() {
    setWindowState(windowState() | Qt::WindowMaximized);
    Q_Empresa->close();
    Q_Empresa->open();
    ui->cmbEmpresa->setKeyValue(EmpresaAtual());
    // One reading of the clock feeds both dates, so the first search covers a single day even if
    // midnight passes in between.
    const TDateTime hoje = dateOf(DataHoraServidor());
    ui->edtDataInicial->setDateValue(hoje);
    ui->edtDataFinal->setDateValue(hoje);
    B_LocalizaClick();
}

void TF_ConferenciaFisicaRedespacho::FormShow() {
    TF_Single_Form5::FormShow();
    const QSignalBlocker bloqueio(ui->PgC_Suprimentos);  // a page set by the program runs no search
    ui->PgC_Suprimentos->setCurrentWidget(ui->TabS_Compra);
}

// Validates the period, then reopens only the active tab's list. Equal dates pass, giving a
// one-day period; a final date one day before the initial one stops the search.
void TF_ConferenciaFisicaRedespacho::B_LocalizaClick() {
    const TDateTime inicial = dateOf(ui->edtDataInicial->dateValue());
    const TDateTime final_ = dateOf(ui->edtDataFinal->dateValue());
    if (final_ < inicial) {
        ui::showWarning(this, QStringLiteral("Data Final deve ser maior que a Data Inicial!"));
        ui->edtDataFinal->setFocus();
        // Thrown ahead of the try block, so a refused period leaves the list and the buttons as
        // they were, and it also ends the handler that called this one.
        throw SilentAbort();
    }
    try {
        if (abaComprasAtiva()) {
            Qr_Compras->close();
            Qr_Compras->open();
        } else {
            Q_Redespacho->close();
            Q_Redespacho->open();
            // Q_RedespachoAfterOpen switches only the label button, so the check button is set
            // here. For purchases, Qr_ComprasAfterOpen sets both.
            ui->B_Conferir->setEnabled(!Q_Redespacho->isEmpty());
        }
    } catch (...) {
        ligaBotoes(false);  // the list stays closed: nothing to start from it
        throw;
    }
}

void TF_ConferenciaFisicaRedespacho::ligaBotoes(bool linhas) {
    ui->B_Conferir->setEnabled(linhas);
    ui->B_ImprimirEtiqueta->setEnabled(linhas);
}

// The buttons go off first: if the search then stops at an invalid period, they stay off. Only the
// active tab's list is reopened; the other is searched again when its tab is selected.
void TF_ConferenciaFisicaRedespacho::reabreAposConexao() {
    ligaBotoes(false);
    Q_Empresa->close();
    Q_Empresa->open();  // the company box keeps the company it had chosen
    B_LocalizaClick();
}

// Turned off before the search so that it stays off if the period is refused, and comes back only
// once the new tab's list has rows.
void TF_ConferenciaFisicaRedespacho::PgC_SuprimentosChange() {
    ui->B_Conferir->setEnabled(false);
    B_LocalizaClick();
}

namespace {
// The company chosen in the box; NULL (no order listed) when it shows none.
void ligaEmpresa(Param& p, const Value& empresa) {
    // The order matters: clear() must come last, or the number converted from an empty key would
    // take the place of the NULL.
    p.setAsFloat(empresa.toDouble());
    if (empresa.isNullOrEmpty()) p.clear();
}
}  // namespace

// Runs before each open of the purchase list. dateOf drops the time of day, so DATA_FIM is sent as
// the start of the last day.
void TF_ConferenciaFisicaRedespacho::Qr_ComprasBeforeOpen() {
    ligaEmpresa(Qr_Compras->paramByName(QStringLiteral("CODIGO_EMPRESA")), ui->cmbEmpresa->keyValue());
    Qr_Compras->paramByName(QStringLiteral("DATA_INICIO"))
        .setAsDateTime(dateOf(ui->edtDataInicial->dateValue()));
    Qr_Compras->paramByName(QStringLiteral("DATA_FIM")).setAsDateTime(dateOf(ui->edtDataFinal->dateValue()));
    Qr_Compras->paramByName(QStringLiteral("AGUARDANDO")).setAsString(simNao(ui->CkB_AguardandoCompra));
    Qr_Compras->paramByName(QStringLiteral("CONFERENCIA_FISICA"))
        .setAsString(simNao(ui->CkB_ConferenciaFisicaCompra));
    Qr_Compras->paramByName(QStringLiteral("CONCLUIDO")).setAsString(simNao(ui->CkB_ConcluidoCompra));
}

// Takes the same company and dates as the purchase list, but the situation flags come from this
// tab's own check boxes.
void TF_ConferenciaFisicaRedespacho::Q_RedespachoBeforeOpen() {
    ligaEmpresa(Q_Redespacho->paramByName(QStringLiteral("CODIGO_EMPRESA")), ui->cmbEmpresa->keyValue());
    Q_Redespacho->paramByName(QStringLiteral("DATA_INICIO"))
        .setAsDateTime(dateOf(ui->edtDataInicial->dateValue()));
    Q_Redespacho->paramByName(QStringLiteral("DATA_FIM"))
        .setAsDateTime(dateOf(ui->edtDataFinal->dateValue()));
    Q_Redespacho->paramByName(QStringLiteral("AGUARDANDO")).setAsString(simNao(ui->CkB_Aguardando));
    Q_Redespacho->paramByName(QStringLiteral("CONFERENCIA_FISICA"))
        .setAsString(simNao(ui->CkB_ConferenciaFisica));
    Q_Redespacho->paramByName(QStringLiteral("ACEITO")).setAsString(simNao(ui->CkB_Aceito));
    Q_Redespacho->paramByName(QStringLiteral("RECUSADO")).setAsString(simNao(ui->CkB_Recusado));
    Q_Redespacho->paramByName(QStringLiteral("CONCLUIDO")).setAsString(simNao(ui->CkB_Concluido));
}

void TF_ConferenciaFisicaRedespacho::Qr_ComprasAfterOpen() {
    ligaBotoes(!Qr_Compras->isEmpty());
}

void TF_ConferenciaFisicaRedespacho::Q_RedespachoAfterOpen() {
    ui->B_ImprimirEtiqueta->setEnabled(!Q_Redespacho->isEmpty());
}

void TF_ConferenciaFisicaRedespacho::View_RedespachoDblClick() {
    B_ConferirClick();
}

void TF_ConferenciaFisicaRedespacho::B_ConferirClick() {
    // Without a current row (an empty or closed list) nothing is started.
    const Query* lista = abaComprasAtiva() ? Qr_Compras : Q_Redespacho;
    // A double-click gets here whatever the state of the check button, so the list is tested
    // again. active() is tested first, so that isEmpty() is asked only of an open list.
    if (!lista->active() || lista->isEmpty()) return;
    if (abaComprasAtiva())
        conferirCompra();
    else
        conferirRedespacho();
}

// Creates the order's check through the stored procedure when it has none, runs the detail form
// modally, then reopens the list on the same order. The list is also reopened on failure, since
// the procedure may already have run by then.
void TF_ConferenciaFisicaRedespacho::conferirCompra() {
    // The unique_ptr deletes the form when the function is left, by return or by exception; the
    // parent given here does not keep it until the screen closes.
    auto detalhe = std::make_unique<TF_ConferenciaFisicaRedespachoComprasDetalhe>(this);
    auto atualizaLista = [this] { reabreNaMesmaOrdem(Qr_Compras); };
    try {
        // Cleared on both paths, so that ids gathered for an earlier order do not remain in list
        // 1.
        LimpaClausulaIn(1);
        // A NULL id means the row has no check yet. The ids already recorded for the order go into
        // list 1 before the procedure runs; done afterwards, the query could also pick up what the
        // procedure creates.
        if (Qr_Compras->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).isNull()) {
            const Value ano = Qr_Compras->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).value();
            const Value numero = Qr_Compras->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).value();
            {
                // Lives in its own block, so the query is destroyed before the procedure is
                // executed.
                Query existentes(kDataBase);
                existentes.loadSql(QStringLiteral("supply_check/existing_checks"));
                existentes.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano.toDouble());
                existentes.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero.toDouble());
                existentes.open();
                for (existentes.first(); !existentes.eof(); existentes.next())
                    InsereClausulaIn(
                        1, Value::fromDouble(
                               existentes.fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat()));
            }
            SP_Gera_Conferencia_Fisica_Oc.prepare();
            SP_Gera_Conferencia_Fisica_Oc.paramByName(QStringLiteral("P_ANO_ORDEM_COMPRA"))
                .setValue(Value::fromDouble(ano.toDouble()));
            SP_Gera_Conferencia_Fisica_Oc.paramByName(QStringLiteral("P_NUMERO_ORDEM_COMPRA"))
                .setValue(Value::fromDouble(numero.toDouble()));
            SP_Gera_Conferencia_Fisica_Oc.execProc();
        }
        detalhe->Numero_Nota_Entrada =
            Qr_Compras->fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asFloat();
        detalhe->Serie = Qr_Compras->fieldByName(QStringLiteral("SERIE")).asString();
        detalhe->exec();
    } catch (...) {
        atualizaLista();  // the form is released when this function is left
        throw;
    }
    atualizaLista();
}

// Reopens the list and returns to the order that was current, found by year and number because its
// row position may change. If the order is gone, for example because it no longer fits the
// filters, the row now at the old position is chosen.
void TF_ConferenciaFisicaRedespacho::reabreNaMesmaOrdem(Query* lista) {
    const QString campos[] = {QStringLiteral("ANO_ORDEM_COMPRA"), QStringLiteral("NUMERO_ORDEM_COMPRA")};
    // -1 stands for no row to return to; the list is then reopened without choosing one.
    const int linha = lista->active() ? lista->currentRow() : -1;
    Value ordem[2];
    if (linha >= 0)
        for (int i = 0; i < 2; ++i) ordem[i] = lista->fieldByName(campos[i]).value();
    lista->close();
    lista->open();
    if (linha < 0 || lista->isEmpty()) return;
    // Looked up after the reopen and used with cell(), which reads any row without moving the
    // current one during the search.
    const int colunas[] = {lista->fieldByName(campos[0]).index(), lista->fieldByName(campos[1]).index()};
    // Returns the first matching row from `de` on, or -1.
    auto procura = [&](int de) {
        for (int r = de; r < lista->recordCount(); ++r)
            if (lista->cell(r, colunas[0]) == ordem[0] && lista->cell(r, colunas[1]) == ordem[1]) return r;
        return -1;
    };
    // The rows read so far first; the rest of the list only when the order is not among them.
    int achada = procura(0);
    if (achada < 0 && lista->fetching()) {
        // Rows already searched are skipped. With 250 rows read and the order at row 612, the
        // first pass gives -1, the rest is fetched, and the second pass starts at 250 and finds
        // 612.
        const int lidas = lista->recordCount();
        lista->fetchAll();
        achada = procura(lidas);
    }
    if (achada < 0) {
        if (linha >= lista->recordCount()) lista->fetchAll();
        // Keeps the position within the list: old row 7 with 5 rows left gives min(7, 4) = 4. The
        // list is not empty here, so the result is at least 0.
        achada = std::min(linha, lista->recordCount() - 1);
    }
    lista->setCurrentRow(achada);
}

// Unlike conferirCompra, runs its procedure at every call, before the form opens, and does not
// reopen the list afterwards. The order's key is read once and serves both the procedure and the
// form.
void TF_ConferenciaFisicaRedespacho::conferirRedespacho() {
    auto detalhe = std::make_unique<TF_ConferenciaFisicaRedespachoDetalhe>(this);
    const double ano = Q_Redespacho->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
    const double numero = Q_Redespacho->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
    SP_Gera_ordem_Compra_Redespacho.prepare();
    SP_Gera_ordem_Compra_Redespacho.paramByName(QStringLiteral("P_ANO_ORDEM_COMPRA"))
        .setValue(Value::fromDouble(ano));
    SP_Gera_ordem_Compra_Redespacho.paramByName(QStringLiteral("P_NUMERO_ORDEM_COMPRA"))
        .setValue(Value::fromDouble(numero));
    SP_Gera_ordem_Compra_Redespacho.execProc();
    detalhe->ano_ordem_compra = ano;
    detalhe->numero_ordem_compra = numero;
    // Takes the field SITUACAO, not SITUACAO_REDESPACHO, which is the one the grid displays.
    detalhe->situacao_fechamento_redespacho =
        Q_Redespacho->fieldByName(QStringLiteral("SITUACAO")).asString();
    detalhe->exec();
}

// Opens the label form for the current row. `Redespacho` tells the form which tab it came from and
// goes with the fields filled: 0 with the entry note's number and series, 1 with the order's year,
// number and situation. These must be set before exec(), which blocks until the form closes.
void TF_ConferenciaFisicaRedespacho::B_ImprimirEtiquetaClick() {
    Query* lista = abaComprasAtiva() ? Qr_Compras : Q_Redespacho;
    if (!lista->active() || lista->isEmpty()) return;
    auto etiquetas = std::make_unique<TF_ConferenciaFisicaRedespachoImprimeEtiqueta>(this);
    if (abaComprasAtiva()) {
        etiquetas->pnlDocumento()->setVisible(false);
        etiquetas->Redespacho = 0;
        etiquetas->Numero_Nota_Entrada =
            Qr_Compras->fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asFloat();
        etiquetas->Serie = Qr_Compras->fieldByName(QStringLiteral("SERIE")).asString();
    } else {
        etiquetas->pnlDocumento()->setVisible(true);
        etiquetas->Redespacho = 1;
        etiquetas->ano_ordem_compra = Q_Redespacho->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
        etiquetas->numero_ordem_compra =
            Q_Redespacho->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
        etiquetas->situacao_fechamento_redespacho =
            Q_Redespacho->fieldByName(QStringLiteral("SITUACAO")).asString();
    }
    etiquetas->exec();
}
