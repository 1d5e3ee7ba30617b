#include "supply_check/segunda_via_etiqueta.h"

#include <QComboBox>
#include <QPushButton>
#include <cmath>

#include "host_interface/shared_routines.h"
#include "platform/db/dataset.h"
#include "platform/ui/guard.h"
#include "platform/ui/message_box.h"
#include "supply_check/leitura_itens.h"
#include "ui_TF_SegundaVia.h"

using namespace platform;

TF_SegundaVia::TF_SegundaVia(QWidget* parent, const QString& caixa)
    : QDialog(parent), ui(std::make_unique<Ui::TF_SegundaVia>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    ui->edtCaixa->setText(caixa);
    // No reason is chosen for the operator.
    ui->cbMotivo->addItem(QString(), 0);
    Query motivos(kDataBase);
    motivos.loadSql(QStringLiteral("supply_check/motivos_segunda_via"));
    motivos.open();
    for (motivos.first(); !motivos.eof(); motivos.next())
        ui->cbMotivo->addItem(
            motivos.fieldByName(QStringLiteral("DESCRICAO")).asString(),
            int(std::llround(motivos.fieldByName(QStringLiteral("ID_MOTIVO_SEGUNDA_VIA")).asFloat())));
    // A box read (or typed) and ended with Enter: the reason comes next.
    connect(ui->edtCaixa, &TEdtLeitura::lido, this, [this] { ui->cbMotivo->setFocus(); });
    connect(ui->B_Cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->B_Reimprimir, &QPushButton::clicked, this,
            ui::guardedSlot(this, [this] { B_ReimprimirClick(); }));
    (caixa.isEmpty() ? static_cast<QWidget*>(ui->edtCaixa) : ui->cbMotivo)->setFocus();
}

TF_SegundaVia::~TF_SegundaVia() = default;

QString TF_SegundaVia::caixa() const {
    return ui->edtCaixa->text().trimmed();
}

int TF_SegundaVia::motivo() const {
    return ui->cbMotivo->currentData().toInt();
}

void TF_SegundaVia::B_ReimprimirClick() {
    if (caixa().isEmpty()) {
        ui::showWarning(
            this, QStringLiteral("Informe a caixa da segunda via: digite o número ou leia a etiqueta."));
        ui->edtCaixa->setFocus();
        return;
    }
    if (motivo() == 0) {
        ui::showWarning(this, QStringLiteral("Escolha o motivo da segunda via."));
        ui->cbMotivo->setFocus();
        return;
    }
    if (confere && !confere()) {
        ui->edtCaixa->setFocus();
        ui->edtCaixa->selectAll();
        return;
    }
    accept();
}

TEtiqueta PedidoSegundaVia(TEtiqueta pedido, const QString& caixa, int motivo) {
    pedido.qtdEtiquetas = 1;
    pedido.numeroCaixa = caixa;  // the first label of a request keeps the number it brings
    pedido.seta2ViaImpressa = true;
    pedido.idMotivoSegundaVia = Value::fromInt(motivo);
    pedido.nomeTerminal = NomeEstacao();
    Query lote(kDataBase);
    lote.loadSql(QStringLiteral("supply_check/lote_entrada_caixa"));
    lote.paramByName(QStringLiteral("NUMERO_CAIXA")).setAsString(caixa);
    lote.open();
    pedido.idLoteEntrada =
        lote.isEmpty() ? Value() : lote.fieldByName(QStringLiteral("ID_LOTE_ENTRADA")).value();
    // the box is recorded as printed already; the second copy has a record of its own
    pedido.registroEntrega.clear();
    pedido.parametrosEntrega.clear();
    return pedido;
}
