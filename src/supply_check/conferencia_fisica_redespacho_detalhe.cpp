/*
 * Shows the items of one redispatch for counting and switches its situation between pending ('P')
 * and closed ('F'). The opener sets the order's key and situation, then mostraEAtualiza derives
 * the button, the column's access and the write parameters from them and reopens both queries,
 * whose beforeOpen handlers supply the key. Counts stay in the item query's cache until gravaItens
 * writes them together with the boxes read. The situation field must match what the form shows,
 * since the writes send it to detect a change made by someone else.
 */
#include "supply_check/conferencia_fisica_redespacho_detalhe.h"

#include <QToolButton>

#include "host_interface/shared_routines.h"
#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"
#include "platform/ui/data_widgets.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/guard.h"
#include "supply_check/conferencia_fisica_redespacho.h"
#include "supply_check/detalhe_comum.h"
#include "supply_check/leitura_itens.h"
#include "supply_check/revisao_conferencia.h"
#include "ui_TF_ConferenciaFisicaRedespachoDetalhe.h"

using namespace platform;

TF_ConferenciaFisicaRedespachoDetalhe::TF_ConferenciaFisicaRedespachoDetalhe(
    TF_ConferenciaFisicaRedespacho* tela)
    : TF_Single_Form5(tela),
      Q_CabecalhoDetalhes(new Query(kDataBase, this)),
      Q_ItemOrdemCompra(new Query(kDataBase, this)),
      tela_(tela),
      ui(std::make_unique<Ui::TF_ConferenciaFisicaRedespachoDetalhe>()) {
    setObjectName(QStringLiteral("F_ConferenciaFisicaRedespachoDetalhe"));
    setWindowTitle(QStringLiteral("Detalhes Conferência Física de Suprimentos"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(820, 560);
    auto* content = new QWidget;
    ui->setupUi(content);
    setContent(content);

    Q_CabecalhoDetalhes->setObjectName(QStringLiteral("Q_CabecalhoDetalhes"));
    Q_CabecalhoDetalhes->loadSql(QStringLiteral("supply_check/redespacho_cabecalho"));
    Q_CabecalhoDetalhes->beforeOpen = [this](DataSet&) { Q_CabecalhoDetalhesBeforeOpen(); };

    Q_ItemOrdemCompra->setObjectName(QStringLiteral("Q_ItemOrdemCompra"));
    Q_ItemOrdemCompra->loadSql(QStringLiteral("supply_check/redespacho_itens"));
    UPD_ItemOrdemCompra.modifySql = Statements::lines(Q_ItemOrdemCompra->database().dialect(),
                                                      QStringLiteral("supply_check/redespacho_itens_update"));
    UPD_ItemOrdemCompra.batchModifySql = Statements::lines(
        Q_ItemOrdemCompra->database().dialect(), QStringLiteral("supply_check/redespacho_itens_update_lote"));
    UPD_ItemOrdemCompra.fetchRowSql = Statements::lines(
        Q_ItemOrdemCompra->database().dialect(), QStringLiteral("supply_check/redespacho_itens_existe"));
    // Posting a row only changes the cache; the counts reach the database when gravaItens runs, on
    // closing or reopening the redispatch or on leaving the form.
    Q_ItemOrdemCompra->setCachedUpdates(true);
    Q_ItemOrdemCompra->setUpdateObject(&UPD_ItemOrdemCompra);
    Q_ItemOrdemCompra->setMinValue(QStringLiteral("QUANTIDADE_CONFERIDA"), 0);
    Q_ItemOrdemCompra->beforeOpen = [this](DataSet&) { Q_ItemOrdemCompraBeforeOpen(); };
    Q_ItemOrdemCompra->afterPost = [this](DataSet&) { Q_ItemOrdemCompraAfterPost(); };

    LigaTextos(Q_CabecalhoDetalhes, {{ui->DBText1, "EMPRESA_DESTINO"},
                                     {ui->DBText2, "FORNECEDOR"},
                                     {ui->DBText3, "DATA_EMISSAO"},
                                     {ui->DBText4, "PREVISAO_ENTREGA"},
                                     {ui->DBText5, "DOCUMENTO_OC"},
                                     {ui->DBText6, "SITUACAOREDESPACHO"}});

    colunaQuantidade_ = MontaGradeItens(ui->View_ItensOrdemCompra, Q_ItemOrdemCompra);
    leitura_ = new TFr_LeituraItens(ui->View_ItensOrdemCompra, Q_ItemOrdemCompra);

    // When the click finds the redispatch changed by another user, the second function reloads the
    // form instead of leaving the old situation on it.
    connect(ui->B_Conferir, &QToolButton::clicked, this, ui::guardedSlot(this, [this] {
                ProtegeDeOutroUsuario(
                    this, [this] { B_ConferirClick(); }, [this] { atualizaAposOutroUsuario(); });
            }));
}

TF_ConferenciaFisicaRedespachoDetalhe::~TF_ConferenciaFisicaRedespachoDetalhe() = default;

void TF_ConferenciaFisicaRedespachoDetalhe::FormShow() {
    mostraEAtualiza();
}

// Runs on showing, after a reopening and after another user's change, so it first restores the
// editable column and enabled button and then restricts them. For example 'P' gives "Fechar" with
// an editable quantity, 'F' gives "Reabrir" with a read-only one, and 'A' gives the same as 'F'
// but with the button disabled.
void TF_ConferenciaFisicaRedespachoDetalhe::mostraEAtualiza() {
    TF_Single_Form5::FormShow();
    AparenciaQuantidade(ui->View_ItensOrdemCompra, colunaQuantidade_, true);
    ui->B_Conferir->setEnabled(true);
    // Trimmed because the comparisons below need the bare code: "P " would be taken for a
    // situation other than 'P' and lock the quantities.
    const QString situacao = situacao_fechamento_redespacho.trimmed();
    // every write states the situation shown here
    UPD_ItemOrdemCompra.setParam(QStringLiteral("SITUACAO_EXIBIDA"), Value::fromString(situacao));
    UPD_ItemOrdemCompra.setParam(QStringLiteral("ANO_ORDEM_COMPRA"), Value::fromDouble(ano_ordem_compra));
    UPD_ItemOrdemCompra.setParam(QStringLiteral("NUMERO_ORDEM_COMPRA"), Value::fromDouble(numero_ordem_compra));
    if (situacao == QLatin1String("A") || situacao == QLatin1String("R") || situacao == QLatin1String("C"))
        ui->B_Conferir->setEnabled(false);
    if (situacao != QLatin1String("P")) {
        ui->B_Conferir->setText(QStringLiteral("&Reabrir"));
        AparenciaQuantidade(ui->View_ItensOrdemCompra, colunaQuantidade_, false);
    } else {
        ui->B_Conferir->setText(QStringLiteral("&Fechar"));
    }
    // Reopening also discards the cached rows, so counts worth keeping must have been written
    // before this point.
    Q_ItemOrdemCompra->close();
    Q_ItemOrdemCompra->open();
    Q_CabecalhoDetalhes->close();
    Q_CabecalhoDetalhes->open();
    // the count of a redispatch is the order's: it has no check
    TContagemLeitura contagem;
    // Needs the header already open, as the company comes from its row and not from the opener.
    contagem.empresa = Q_CabecalhoDetalhes->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat();
    contagem.ano = ano_ordem_compra;
    contagem.numero = numero_ordem_compra;
    // Scanning follows the column: it is accepted only while the quantity can be typed, so a
    // closed redispatch takes no counts by either way.
    leitura_->reiniciar(!ui->View_ItensOrdemCompra->column(colunaQuantidade_).readOnly(), contagem);
}

void TF_ConferenciaFisicaRedespachoDetalhe::Q_CabecalhoDetalhesBeforeOpen() {
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero_ordem_compra);
    Q_CabecalhoDetalhes->paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano_ordem_compra);
}

void TF_ConferenciaFisicaRedespachoDetalhe::Q_ItemOrdemCompraBeforeOpen() {
    Q_ItemOrdemCompra->paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero_ordem_compra);
    Q_ItemOrdemCompra->paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano_ordem_compra);
}

// Posting a count moves the grid down, so the clerk can type the quantities one after another.
void TF_ConferenciaFisicaRedespachoDetalhe::Q_ItemOrdemCompraAfterPost() {
    ui->View_ItensOrdemCompra->moveToNextRow();
}

void TF_ConferenciaFisicaRedespachoDetalhe::B_ConferirClick() {
    // The caption is the state that decides the direction: mostraEAtualiza writes it and this line
    // compares it, ampersand included, so a new caption must be changed in both places.
    const QString nova =
        ui->B_Conferir->text() == QLatin1String("&Fechar") ? QStringLiteral("F") : QStringLiteral("P");
    if (nova == QLatin1String("F")) {
        // A count that differs from the order is reviewed (and maybe recounted) before it is written.
        ui->View_ItensOrdemCompra->commitEditor();
        // Settles the value still being typed, so that the review sees the same counts that will
        // be written.
        Q_ItemOrdemCompra->checkBrowseMode();
        TPedidoConferido pedido;
        pedido.ano = ano_ordem_compra;
        pedido.numero = numero_ordem_compra;
        pedido.empresa = Q_CabecalhoDetalhes->fieldByName(QStringLiteral("CODIGO_EMPRESA")).asFloat();
        // A review that is not confirmed leaves here, before any write, with the counts still in
        // the form.
        if (!RevisaConferencia(this, *Q_ItemOrdemCompra, pedido)) throw SilentAbort();
    }
    // The counts go first because their update states the situation shown; once the statement
    // below has changed it, they would no longer match.
    if (!Q_ItemOrdemCompra->isEmpty()) gravaItens();
    {
        Query q(kDataBase);
        q.loadSql(QStringLiteral("supply_check/fecha_redespacho"));
        q.paramByName(QStringLiteral("SITUACAO_REDESPACHO")).setAsString(nova);
        q.paramByName(QStringLiteral("USUARIO_FECHAMENTO_REDESPACHO")).setAsString(UsuarioBanco());
        q.paramByName(QStringLiteral("DATA_FECHAMENTO_REDESPACHO")).setAsDate(dateOf(DataHoraServidor()));
        q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano_ordem_compra);
        q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero_ordem_compra);
        q.paramByName(QStringLiteral("SITUACAO_EXIBIDA"))
            .setAsString(situacao_fechamento_redespacho.trimmed());
        q.execSQL();
        // The function passed tells whether the order still exists, since situacaoAtual is empty
        // only without a row or a value.
        ConfirmaGravacao(q, [this] { return !situacaoAtual().isEmpty(); });
    }
    tela_->B_LocalizaClick();
    if (nova == QLatin1String("F")) {
        close();
    } else {
        // The field still holds the old situation after the write. It must become 'P' before the
        // form is rebuilt, or the button, the column and the next write's parameters would follow
        // the old one.
        situacao_fechamento_redespacho = QStringLiteral("P");
        mostraEAtualiza();
    }
}

void TF_ConferenciaFisicaRedespachoDetalhe::B_SairClick() {
    // The counts are saved before the form closes: when saving fails (or another user changed the
    // redispatch) the form stays open with them.
    if (!Q_ItemOrdemCompra->isEmpty())
        ProtegeDeOutroUsuario(this, [this] { gravaItens(); }, [this] { atualizaAposOutroUsuario(); });
    TF_Single_Form5::B_SairClick();
}

// The reading frame wraps the whole save, and the boxes are written from inside EditaEGravaItens,
// so counts and boxes are kept or undone together.
void TF_ConferenciaFisicaRedespachoDetalhe::gravaItens() {
    leitura_->gravaContagem(
        [this] { EditaEGravaItens(*Q_ItemOrdemCompra, [this] { leitura_->gravaCaixas(); }); });
}

QString TF_ConferenciaFisicaRedespachoDetalhe::situacaoAtual() {
    Query q(kDataBase);
    q.loadSql(QStringLiteral("supply_check/busca_situacao_redespacho"));
    q.paramByName(QStringLiteral("ANO_ORDEM_COMPRA")).setAsFloat(ano_ordem_compra);
    q.paramByName(QStringLiteral("NUMERO_ORDEM_COMPRA")).setAsFloat(numero_ordem_compra);
    q.open();
    return q.isEmpty() ? QString() : q.fieldAt(0).asString();
}

void TF_ConferenciaFisicaRedespachoDetalhe::atualizaAposOutroUsuario() {
    // Read again before the rebuild, which works from this field. When the order is gone it
    // becomes empty, which is not 'P', so the quantities turn read-only.
    situacao_fechamento_redespacho = situacaoAtual();
    mostraEAtualiza();
    tela_->B_LocalizaClick();
}
