/*
 * Runs the form in which the physical check of one purchase order is counted, saved, closed and
 * reopened. The order is the current row of the list screen's Qr_Compras: its keys open the
 * header, and the header's fields then open the items, so the header has to be read first. Both
 * datasets cache their updates; header posts are applied at once, while item posts wait for an
 * explicit save. mostraEAtualiza reads everything again and keeps the situation found, and the
 * later writes carry that situation along so that a check changed by another user in the meantime
 * can be noticed.
 */
#include "supply_check/conferencia_fisica_redespacho_compras_detalhe.h"

#include <QApplication>
#include <QToolButton>

#include "host_interface/shared_routines.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"
#include "platform/ui/data_widgets.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "platform/ui/message_box.h"
#include "supply_check/conferencia_fisica_redespacho.h"
#include "supply_check/detalhe_comum.h"
#include "supply_check/leitura_itens.h"
#include "supply_check/revisao_conferencia.h"
#include "ui_TF_ConferenciaFisicaRedespachoComprasDetalhe.h"

using namespace platform;

namespace {
// Text made only of blanks counts as empty, so a series typed as two spaces is refused just like a
// missing one.
bool vazio(const Field& f) {
    return f.asString().trimmed().isEmpty();
}
}  // namespace

// Only prepares the statements, handlers and links to the controls; no dataset is opened until
// FormShow. The list screen is kept in tela_ because its current row is read at each opening of
// the header, not once here.
TF_ConferenciaFisicaRedespachoComprasDetalhe::TF_ConferenciaFisicaRedespachoComprasDetalhe(
    TF_ConferenciaFisicaRedespacho* tela)
    : TF_Single_Form5(tela),
      Q_CabecalhoDetalhes(new Query(kDataBase, this)),
      Q_ItemConferenciaFisica(new Query(kDataBase, this)),
      tela_(tela),
      ui(std::make_unique<Ui::TF_ConferenciaFisicaRedespachoComprasDetalhe>()) {
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespachoComprasDetalhe"));
    setWindowTitle(QStringLiteral("Detalhes Conferência Física de Suprimentos"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(820, 560);
    auto* content = new QWidget;
    ui->setupUi(content);
    setContent(content);

    Q_CabecalhoDetalhes->setObjectName(QStringLiteral("Q_CabecalhoDetalhes"));
    Q_CabecalhoDetalhes->loadSql(QStringLiteral("supply_check/compras_cabecalho"));
    UPD_CabecalhoDetalhes.modifySql = Statements::lines(
        Q_CabecalhoDetalhes->database().dialect(), QStringLiteral("supply_check/compras_cabecalho_update"));
    // confirmaGravacao runs this same statement by hand, so a change to its
    // OLD_ID_CONFERENCIA_FISICA_OC parameter has to be made there too.
    UPD_CabecalhoDetalhes.fetchRowSql = Statements::lines(
        Q_CabecalhoDetalhes->database().dialect(), QStringLiteral("supply_check/compras_cabecalho_existe"));
    // With cached updates a post leaves the change in the dataset. applyUpdates sends it to the
    // database and commitUpdates forgets it, which is what lets a failed write be tried again
    // without typing anything anew.
    Q_CabecalhoDetalhes->setCachedUpdates(true);
    Q_CabecalhoDetalhes->setUpdateObject(&UPD_CabecalhoDetalhes);
    Q_CabecalhoDetalhes->setMinValue(QStringLiteral("NUMERO_NOTA_ENTRADA"),
                                     1);  // a document number is positive
    Q_CabecalhoDetalhes->beforeOpen = [this](DataSet&) { Q_CabecalhoDetalhesBeforeOpen(); };
    Q_CabecalhoDetalhes->beforePost = [this](DataSet&) { Q_CabecalhoDetalhesBeforePost(); };
    Q_CabecalhoDetalhes->afterPost = [this](DataSet&) { Q_CabecalhoDetalhesAfterPost(); };

    Q_ItemConferenciaFisica->setObjectName(QStringLiteral("Q_ItemConferenciaFisica"));
    Q_ItemConferenciaFisica->loadSql(QStringLiteral("supply_check/compras_itens"));
    UPD_ItemConferenciaFisica.modifySql = Statements::lines(
        Q_ItemConferenciaFisica->database().dialect(), QStringLiteral("supply_check/compras_itens_update"));
    UPD_ItemConferenciaFisica.batchModifySql =
        Statements::lines(Q_ItemConferenciaFisica->database().dialect(),
                          QStringLiteral("supply_check/compras_itens_update_lote"));
    UPD_ItemConferenciaFisica.fetchRowSql = Statements::lines(
        Q_ItemConferenciaFisica->database().dialect(), QStringLiteral("supply_check/compras_itens_existe"));
    // Unlike the header, whose AfterPost applies the change, the items have no handler that writes
    // on post. Counts therefore stay in the cache until B_ConferirClick or gravaItens saves them.
    Q_ItemConferenciaFisica->setCachedUpdates(true);
    Q_ItemConferenciaFisica->setUpdateObject(&UPD_ItemConferenciaFisica);
    // Zero is an allowed count, for an item that did not arrive, whereas the document number above
    // starts at 1.
    Q_ItemConferenciaFisica->setMinValue(QStringLiteral("QUANTIDADE_CONFERIDA"), 0);
    Q_ItemConferenciaFisica->beforeOpen = [this](DataSet&) { Q_ItemConferenciaFisicaBeforeOpen(); };
    Q_ItemConferenciaFisica->afterPost = [this](DataSet&) { Q_ItemConferenciaFisicaAfterPost(); };

    LigaTextos(Q_CabecalhoDetalhes, {{ui->DBText1, "EMPRESA_DESTINO"},
                                     {ui->DBText2, "FORNECEDOR"},
                                     {ui->DBText3, "DATA_EMISSAO"},
                                     {ui->DBText4, "PREVISAO_ENTREGA"},
                                     {ui->DBText5, "DOCUMENTO_OC"},
                                     {ui->DBText6, "SITUACAO_COMPRA"}});
    ui->Edt_Documento->setDataSet(Q_CabecalhoDetalhes);
    ui->Edt_Documento->setFieldName(QStringLiteral("NUMERO_NOTA_ENTRADA"));
    ui->Edt_Serie->setDataSet(Q_CabecalhoDetalhes);
    ui->Edt_Serie->setFieldName(QStringLiteral("SERIE"));

    colunaQuantidade_ = MontaGradeItens(ui->View_ItensOrdemCompra, Q_ItemConferenciaFisica);
    leitura_ = new TFr_LeituraItens(ui->View_ItensOrdemCompra, Q_ItemConferenciaFisica);

    // a write that finds the check changed by another user shows it as it now stands
    auto protegido = [this](void (TF_ConferenciaFisicaRedespachoComprasDetalhe::*acao)()) {
        // acao is captured by copy in both lambdas because the click comes long after protegido
        // has returned.
        return ui::guardedSlot(this, [this, acao] {
            ProtegeDeOutroUsuario(
                this, [this, acao] { (this->*acao)(); }, [this] { mostraEAtualiza(); });
        });
    };
    connect(ui->B_Gravar, &QToolButton::clicked, this,
            protegido(&TF_ConferenciaFisicaRedespachoComprasDetalhe::B_GravarClick));
    connect(ui->B_Conferir, &QToolButton::clicked, this,
            protegido(&TF_ConferenciaFisicaRedespachoComprasDetalhe::B_ConferirClick));
}

// Defined here, where the generated ui header is included, because unique_ptr needs the complete
// type to delete it.
TF_ConferenciaFisicaRedespachoComprasDetalhe::~TF_ConferenciaFisicaRedespachoComprasDetalhe() = default;

// Read from the header and not from the list row, so it can be used only once Q_CabecalhoDetalhes
// is open. A missing check has to be recognised with isNull on the field, as the BeforePost
// handler does, and not by this number.
double TF_ConferenciaFisicaRedespachoComprasDetalhe::idConferencia() const {
    return Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat();
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::FormShow() {
    mostraEAtualiza();
}

// Brings the whole form to the state stored in the database: at first show, after a reopening and
// when another user has changed the check. It starts from the settings of an open check and then
// restricts them, so nothing lingers from the situation shown before. With "A" the counts can be
// entered and the button closes; with "F" the button reopens; with "C" the buttons and the
// document fields are disabled. An empty situation, when no row is found, is handled like "F".
void TF_ConferenciaFisicaRedespachoComprasDetalhe::mostraEAtualiza() {
    TF_Single_Form5::FormShow();
    AparenciaQuantidade(ui->View_ItensOrdemCompra, colunaQuantidade_, true);
    ui->B_Conferir->setEnabled(true);
    // Closed first so that the opening runs the query again, with the keys taken afresh by its
    // BeforeOpen handler.
    Q_CabecalhoDetalhes->close();
    Q_CabecalhoDetalhes->open();
    // The header is put in edit state at once, so a later gravaCabecalho normally finds it there
    // and posts it even if nothing was typed. That is how the document gets validated on a plain
    // save as well.
    Q_CabecalhoDetalhes->edit();
    const QString situacao = BuscaSituacaoConferencia(idConferencia());
    // every write states the situation shown here
    situacaoExibida_ = situacao;
    // The situation is held in three places: the member for the statements run by hand and one
    // parameter in each update object. They have to be set together, or some writes would be
    // compared with a situation that is no longer the one on the screen.
    UPD_CabecalhoDetalhes.setParam(QStringLiteral("SITUACAO_EXIBIDA"), Value::fromString(situacao));
    UPD_ItemConferenciaFisica.setParam(QStringLiteral("SITUACAO_EXIBIDA"), Value::fromString(situacao));
    UPD_ItemConferenciaFisica.setParam(QStringLiteral("ID_CONFERENCIA_FISICA_OC"),
                                       Value::fromDouble(idConferencia()));
    if (situacao == QLatin1String("C")) ui->B_Conferir->setEnabled(false);
    if (situacao != QLatin1String("A")) {
        ui->B_Conferir->setText(QStringLiteral("&Reabrir"));
        AparenciaQuantidade(ui->View_ItensOrdemCompra, colunaQuantidade_, false);
    } else {
        ui->B_Conferir->setText(QStringLiteral("&Fechar"));
    }
    // Saving follows the button above and not the quantity column. In a check with situation "F"
    // the counts are locked, yet the document number and series can still be corrected and saved.
    ui->B_Gravar->setEnabled(ui->B_Conferir->isEnabled());
    const bool documento = ui->B_Gravar->isEnabled();
    ui->Edt_Documento->setEnabled(documento);
    ui->Edt_Serie->setEnabled(documento);
    const QColor cor = documento ? QApplication::palette().color(QPalette::Base)
                                 : QApplication::palette("QMenu").color(QPalette::Window);
    for (QWidget* edit : {static_cast<QWidget*>(ui->Edt_Documento), static_cast<QWidget*>(ui->Edt_Serie)}) {
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, cor);
        edit->setPalette(p);
    }
    // Has to come after the header was opened, since the order number, year and check id of this
    // query are copied from the header's fields.
    Q_ItemConferenciaFisica->close();
    Q_ItemConferenciaFisica->open();
    TContagemLeitura contagem;
    contagem.empresa = Q_CabecalhoDetalhes->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat();
    contagem.ano = Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
    contagem.numero = Q_CabecalhoDetalhes->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
    contagem.idConferencia = Value::fromDouble(idConferencia());
    // The reading is restarted last, when the quantity column has been set for the situation and
    // the header can supply the keys of the order. Whether reading is active is taken from the
    // column itself, so the two cannot disagree.
    leitura_->reiniciar(!ui->View_ItensOrdemCompra->column(colunaQuantidade_).readOnly(), contagem);
}

// The keys come from whatever row is current in the list, at every opening. The list must
// therefore stay on the same order while this form is in use, or a refresh would show another one.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_CabecalhoDetalhesBeforeOpen() {
    Query* compras = tela_->Qr_Compras;
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC"))
        .setAsFloat(compras->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).asFloat());
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA"))
        .setAsFloat(compras->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("ANO_ORDEM_COMPRA"))
        .setAsFloat(compras->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
}

// Runs on each post of the header and is also called directly by B_ConferirClick. Each refusal
// shows its message and then throws SilentAbort, which stops the post, so neither the cache nor
// the database takes an incomplete document. The check itself is tested first, because asking for
// a number would be pointless without a row to hold it.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_CabecalhoDetalhesBeforePost() {
    // Without a check (the header found none) there is no row to write the document to.
    if (Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).isNull()) {
        ui::showWarning(
            this,
            QStringLiteral("Atenção! Nenhuma Conferência Física foi encontrada para esta Ordem de Compra!"));
        throw SilentAbort();
    }
    if (vazio(Q_CabecalhoDetalhes->fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")))) {
        ui::showWarning(this, QStringLiteral("Atenção! O Número do Documento deve ser informado!"));
        if (ui->Edt_Documento->isEnabled() && ui->Edt_Documento->isVisible()) ui->Edt_Documento->setFocus();
        throw SilentAbort();
    }
    if (vazio(Q_CabecalhoDetalhes->fieldByName(QStringLiteral("SERIE")))) {
        ui::showWarning(this, QStringLiteral("Atenção! A Série deve ser informada!"));
        if (ui->Edt_Serie->isEnabled() && ui->Edt_Serie->isVisible()) ui->Edt_Serie->setFocus();
        throw SilentAbort();
    }
}

// Also called by gravaCabecalho without a post. If applyUpdates throws, commitUpdates is not
// reached and the change stays pending for the next try.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_CabecalhoDetalhesAfterPost() {
    Q_CabecalhoDetalhes->applyUpdates();
    // inside a transaction the change is forgotten only once it is committed (GravaEmUmaTransacao)
    if (!Q_CabecalhoDetalhes->database().inTransaction()) Q_CabecalhoDetalhes->commitUpdates();
}

// Covers two states of the header and does nothing in a third. Example: the first click posts, the
// state becomes Browse, but the write fails; the second click finds no edit to post but a pending
// update, and applies that. With neither an edit nor a pending update there is nothing to write.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::gravaCabecalho() {
    Query* c = Q_CabecalhoDetalhes;
    if (c->state() == DataSetState::Edit || c->state() == DataSetState::Insert)
        c->post();  // validation and write
    else if (c->updatesPending())
        Q_CabecalhoDetalhesAfterPost();  // a change whose write failed before is written now, or refused
                                         // again
}

void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_ItemConferenciaFisicaBeforeOpen() {
    Q_ItemConferenciaFisica->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA"))
        .setAsFloat(Q_CabecalhoDetalhes->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
    Q_ItemConferenciaFisica->paramByName(QStringLiteral("ANO_ORDEM_COMPRA"))
        .setAsFloat(Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
    Q_ItemConferenciaFisica->paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC"))
        .setAsFloat(idConferencia());
}

// Posting a count moves the grid on, so counts can be typed one below the other. Nothing is sent
// to the database here.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::Q_ItemConferenciaFisicaAfterPost() {
    ui->View_ItensOrdemCompra->moveToNextRow();
}

// Returns an empty string when the check has no row; mostraEAtualiza then treats it as any
// situation other than "A".
QString TF_ConferenciaFisicaRedespachoComprasDetalhe::BuscaSituacaoConferencia(double id) {
    Query q(kDataBase);
    q.loadSql(QStringLiteral("supply_check/busca_situacao_conferencia"));
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(id);
    q.open();
    if (q.isEmpty()) return {};
    return q.fieldByName(QStringLiteral("SITUACAO")).asString();
}

// Returns an empty string when the order has no redispatch row, which B_ConferirClick refuses in
// the same way as one not yet accepted.
QString TF_ConferenciaFisicaRedespachoComprasDetalhe::BuscaSituacaoRedespacho() {
    Query q(kDataBase);
    q.loadSql(QStringLiteral("supply_check/busca_situacao_redespacho"));
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA"))
        .setAsFloat(Q_CabecalhoDetalhes->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat());
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA"))
        .setAsFloat(Q_CabecalhoDetalhes->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat());
    q.open();
    if (q.isEmpty()) return {};
    return q.fieldAt(0).asString();
}

// True only if a row comes back and its first field is above zero; no row and a zero both mean
// that nothing was counted.
bool TF_ConferenciaFisicaRedespachoComprasDetalhe::ExisteQuantidadeConferida(double id) {
    Query q(kDataBase);
    q.loadSql(QStringLiteral("supply_check/existe_quantidade_conferida"));
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(id);
    q.open();
    return !q.isEmpty() && q.fieldAt(0).asFloat() > 0;
}

// Links the check to the entry invoice through document number, series, supplier and company, all
// taken from the header as it stands now. The header should be posted before, so that the values
// linked are the ones validated.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::AtualizaNotaEntrada() {
    const Query* c = Q_CabecalhoDetalhes;
    Query q(kDataBase);
    q.loadSql(QStringLiteral("supply_check/atualiza_nota_entrada"));
    q.paramByName(QStringLiteral("NOTA_ENTRADA"))
        .setAsFloat(c->fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asFloat());
    q.paramByName(QStringLiteral("SERIE")).setAsString(c->fieldByName(QStringLiteral("SERIE")).asString());
    q.paramByName(QStringLiteral("CODIGO_FORNECEDOR"))
        .setAsFloat(c->fieldByName(QStringLiteral("CODIGO_FORNECEDOR")).asFloat());
    q.paramByName(QStringLiteral("CODIGO_EMPRESA"))
        .setAsFloat(c->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat());
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(idConferencia());
    q.paramByName(QStringLiteral("SITUACAO_EXIBIDA")).setAsString(situacaoExibida_);
    q.execSQL();
    confirmaGravacao(q);
}

// Hands the executed write to the shared ConfirmaGravacao together with a test that looks up the
// check by its id. The test is passed as a function, so its query runs only if it is called.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::confirmaGravacao(const Query& gravacao) {
    ConfirmaGravacao(gravacao, [this] {
        Query q(kDataBase);
        q.loadSql(QStringLiteral("supply_check/compras_cabecalho_existe"));
        q.paramByName(QStringLiteral("OLD_ID_CONFERENCIA_FISICA_OC")).setAsFloat(idConferencia());
        q.open();
        return !q.isEmpty();
    });
}

// Closes or reopens the check, depending on the button's label. The refusals and the review of the
// counts come before the transaction, so a SilentAbort thrown there leaves the database untouched
// and the form open with what was typed.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::B_ConferirClick() {
    Query* c = Q_CabecalhoDetalhes;
    // An order with redispatch needs an accepted one, both to close and to reopen: "A" goes on,
    // "R" is reported as refused, and anything else, including no row at all, as not yet accepted.
    if (c->fieldByName(QStringLiteral("REDESPACHO")).asInteger() == 1) {
        const QString situacao = BuscaSituacaoRedespacho();
        if (situacao == QLatin1String("R")) {
            ui::showWarning(
                this,
                QStringLiteral("Operação não permitida! O Redespacho desta Ordem de Compra foi Recusado! "));
            throw SilentAbort();
        }
        if (situacao != QLatin1String("A")) {
            ui::showWarning(
                this, QStringLiteral(
                          "Operação não permitida! Esta Ordem de Compra é de Redespacho e não passou pela "
                          "Tela de Controle para o Aceite!"));
            throw SilentAbort();
        }
    }
    // The label decides the action, so its text is part of the logic. If mostraEAtualiza wrote
    // anything but exactly "&Fechar", a click on an open check would be taken for a reopening.
    const QString nova =
        ui->B_Conferir->text() == QLatin1String("&Fechar") ? QStringLiteral("F") : QStringLiteral("A");
    if (nova == QLatin1String("F")) {
        // Before anything is written, what was typed is taken and the document checked, as the
        // writes below would; then a count that differs from the order is reviewed (maybe recounted).
        if (c->state() == DataSetState::Edit || c->state() == DataSetState::Insert) {
            // By default a click on a tool button does not take the focus, so the edit being typed
            // in may not have passed its text to the field yet.
            for (ui::DBEdit* edit : {ui->Edt_Documento, ui->Edt_Serie})
                if (edit->isEnabled()) edit->updateRecord();
            // Called directly because a post would also write the header through its AfterPost
            // handler, before the review and outside the transaction.
            Q_CabecalhoDetalhesBeforePost();
        }
        // The open cell editor has to hand over its value before checkBrowseMode settles the row;
        // in the other order the review could miss the last count typed.
        ui->View_ItensOrdemCompra->commitEditor();
        Q_ItemConferenciaFisica->checkBrowseMode();
        TPedidoConferido pedido;
        pedido.ano = c->fieldByName(QStringLiteral("ANO_ORDEM_COMPRA")).asFloat();
        pedido.numero = c->fieldByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).asFloat();
        pedido.empresa = c->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat();
        pedido.idConferencia = idConferencia();
        if (!RevisaConferencia(this, *Q_ItemConferenciaFisica, pedido)) throw SilentAbort();
    }
    // Header, items with the boxes read, invoice link and the new situation are written in one
    // transaction: on a failure nothing of them stays written and everything typed stays in the form
    // for another try. Without a counted quantity what was written is kept and the situation stays
    // as it was.
    bool semQuantidade = false;
    leitura_->gravaContagem([&] {
        GravaEmUmaTransacao({Q_CabecalhoDetalhes, Q_ItemConferenciaFisica}, [&] {
            gravaCabecalho();
            if (!Q_ItemConferenciaFisica->isEmpty()) {
                if (Q_ItemConferenciaFisica->state() == DataSetState::Browse) Q_ItemConferenciaFisica->edit();
                AplicaItens(*Q_ItemConferenciaFisica);
                leitura_->gravaCaixas();
            }
            // The link is written only for a complete document that has no SEQUENCIAL_NOTA_ENTRADA
            // yet. Number 1234 with series "1" and a null sequence is linked; once the sequence is
            // filled, the existing link is left alone.
            if (!vazio(c->fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA"))) &&
                !vazio(c->fieldByName(QStringLiteral("SERIE"))) &&
                c->fieldByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).isNull())
                AtualizaNotaEntrada();
            // Comes last because the test for counted quantities has to see the counts written
            // just above.
            semQuantidade = !fechaConferencia(nova);
        });
    });
    // The warning waits until the transaction has ended, so no message box holds it open. The
    // exception keeps the form from closing.
    if (semQuantidade) {
        ui::showWarning(this, QStringLiteral("Atenção! Nenhuma \"Quantidade Conferida\" foi informada!"));
        throw SilentAbort();
    }
    // A closed check needs no more work here. A reopened one is read again, because the label, the
    // quantity column and the situation stated by later writes must all change to "A".
    if (nova == QLatin1String("F"))
        close();
    else
        mostraEAtualiza();
}

// Writes the new situation for closing and for reopening alike. The closing user and date shown
// are passed along with the situation, since that alone would not reveal a check that someone
// reopened and closed again: both times it reads "F". False means only that no quantity was
// counted; when no row was written although counts exist, confirmaGravacao deals with it.
bool TF_ConferenciaFisicaRedespachoComprasDetalhe::fechaConferencia(const QString& nova) {
    const Query* c = Q_CabecalhoDetalhes;
    Query q(kDataBase);
    q.loadSql(QStringLiteral("supply_check/fecha_conferencia"));
    q.paramByName(QStringLiteral("SITUACAO")).setAsString(nova);
    q.paramByName(QStringLiteral("ID_CONFERENCIA_FISICA_OC")).setAsFloat(idConferencia());
    q.paramByName(QStringLiteral("SITUACAO_EXIBIDA")).setAsString(situacaoExibida_);
    q.paramByName(QStringLiteral("USUARIO_FECHAMENTO_EXIBIDO"))
        .setAsString(c->fieldByName(QStringLiteral("USUARIO_FECHAMENTO")).asString());
    Param& fechamento = q.paramByName(QStringLiteral("DATA_FECHAMENTO_EXIBIDA"));
    // The type is stated explicitly because an open check can have no closing date, and a null
    // value does not tell its type.
    fechamento.setDataType(FieldType::DateTime);
    fechamento.setValue(c->fieldByName(QStringLiteral("DATA_FECHAMENTO")).value());
    q.prepare();
    q.execSQL();
    if (q.rowsAffected() > 0) return true;
    // Not written: without a counted quantity the clerk is told so; otherwise the check has moved on.
    if (!ExisteQuantidadeConferida(idConferencia())) return false;
    confirmaGravacao(q);
    return true;
}

// Saves without changing the situation. The header goes first, so an invalid document stops the
// save before the counts are written. The try block covers just the link and the closing: an
// ordinary error of the link is shown as a warning and the form stays open, while failures of the
// two saves above leave this method as exceptions.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::B_GravarClick() {
    Query* c = Q_CabecalhoDetalhes;
    gravaCabecalho();
    if (!Q_ItemConferenciaFisica->isEmpty()) gravaItens();
    try {
        // Both parts must match for the link to be skipped. If the number is still 500 but the
        // series went from "1" to "2", the link is written again.
        const bool mesmoDocumento =
            c->fieldByName(QStringLiteral("NUMERO_NOTA_ENTRADA")).asFloat() == Numero_Nota_Entrada &&
            c->fieldByName(QStringLiteral("SERIE")).asString() == Serie;
        if (!mesmoDocumento) AtualizaNotaEntrada();
        close();
    } catch (const RecordChanged&) {
        throw;  // not an error of the link: the check has moved on
    } catch (const Error& e) {
        ui::showWarning(this, QStringLiteral("Erro:") + e.message());
    }
}

// The counts are saved only if there are items and a document number stands in the edit; otherwise
// the form is left without saving them. The edit's text is tested and not the field, so a number
// typed but not yet taken over counts too. The header is not posted here.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::B_SairClick() {
    // The counts are saved before the form closes: when saving fails the form stays open with them.
    if (!Q_ItemConferenciaFisica->isEmpty() && !ui->Edt_Documento->text().trimmed().isEmpty())
        ProtegeDeOutroUsuario(this, [this] { gravaItens(); }, [this] { mostraEAtualiza(); });
    TF_Single_Form5::B_SairClick();
}

// Shared by B_GravarClick and B_SairClick. The boxes read are written through the callback, as
// part of saving the items. B_ConferirClick has its own sequence because there the header, the
// link and the situation belong to the same transaction.
void TF_ConferenciaFisicaRedespachoComprasDetalhe::gravaItens() {
    leitura_->gravaContagem([this] {
        EditaEGravaItens(*Q_ItemConferenciaFisica, [this] { leitura_->gravaCaixas(); });
    });
}
