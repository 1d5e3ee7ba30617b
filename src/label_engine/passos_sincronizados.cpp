// The steps of a label run that touch the calling screen: each runs on the user-interface thread
// while the run waits, and does nothing when its control or dataset is absent.

#include <QProgressBar>
#include <QStatusBar>
#include <QWidget>

#include "forms_framework/mensagem_padrao.h"
#include "label_engine/gera_etiqueta_producao.h"
#include "platform/db/dataset.h"

using namespace platform;

namespace {

// Closes and reopens a dataset of the screen, ignoring its errors.
void reabrir(Query* q) {
    if (!q) return;
    try {
        q->close();
        q->open();
    } catch (const std::exception&) {
    }
}

}  // namespace

void TGeraEtiquetaTesteira::IniciarStatus() {
    QStatusBar* barra = etiqueta.BarraStatus;
    if (!barra) return;
    // A single simple panel: the bar's own widgets go, its message takes the whole width.
    const QList<QWidget*> paineis = barra->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* painel : paineis) barra->removeWidget(painel);
    barra->showMessage(QStringLiteral("Etiquetas : 1 de ") + QString::number(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::IniciarBarraProgressao() {
    QProgressBar* barra = etiqueta.BarraProgressao;
    if (!barra) return;
    barra->setMinimum(0);
    barra->setMaximum(etiqueta.qtdEtiquetas);
    barra->setValue(0);
}

void TGeraEtiquetaTesteira::AvancarBarraProgressao() {
    QProgressBar* barra = etiqueta.BarraProgressao;
    if (!barra) return;
    barra->setValue(barra->value() + 1);
}

void TGeraEtiquetaTesteira::AtualizarStatus() {
    QStatusBar* barra = etiqueta.BarraStatus;
    if (!barra) return;
    barra->showMessage(QStringLiteral("Etiquetas Impressas: ") + QString::number(etiqueta.iteracaoEtiquetas) +
                       QStringLiteral(" de ") + QString::number(etiqueta.qtdEtiquetas));
}

void TGeraEtiquetaTesteira::AtualizarRastreabilidade() {
    reabrir(etiqueta.Q_Rastreabilidade);
}

void TGeraEtiquetaTesteira::AtualizarResumo() {
    reabrir(etiqueta.Q_Resumo);
}

void TGeraEtiquetaTesteira::AtualizarPallet() {
    Query* q = etiqueta.Q_BuscaPallet;
    if (!q) return;
    try {
        q->close();
    } catch (const std::exception&) {
        return;
    }
    try {
        q->open();
    } catch (const std::exception&) {
        mensagemSincronizada = QStringLiteral("Problemas com a impressão da Etiqueta Pallet!");
        tamanhoFonteMsg = 20;
        disparaSomErro = true;
        MostrarMensagem();
    }
}

void TGeraEtiquetaTesteira::AtualizarSaldoProducao() {
    Query* q = etiqueta.Q_SaldoProducao;
    if (!q) return;
    try {
        QString produto;
        if (q->active() && !q->isEmpty())
            produto = q->fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString();
        q->close();
        q->open();
        if (!produto.isEmpty()) q->locate(QStringLiteral("CODIGO_PRODUTO"), {Value::fromString(produto)});
        if (q->isEmpty()) q->close();
    } catch (const std::exception&) {
    }
}

void TGeraEtiquetaTesteira::MostrarConfirmaPesagem() {
    QWidget* painel = etiqueta.pnlConfirmaPesagem;
    if (!painel) return;
    painel->setVisible(true);
    painel->repaint();
}

void TGeraEtiquetaTesteira::OcultarConfirmaPesagem() {
    QWidget* painel = etiqueta.pnlConfirmaPesagem;
    if (!painel) return;
    painel->setVisible(false);
}

void TGeraEtiquetaTesteira::MostrarMensagem() {
    MostraMensagemPadrao(mensagemSincronizada.trimmed(), tamanhoFonteMsg, disparaSomErro);
}

void TGeraEtiquetaTesteira::Mensagem(const QString& texto, int tamanhoFonte, bool somErro) {
    if (previa) throw Error(texto);  // the preview's caller shows it
    mensagemSincronizada = texto;
    tamanhoFonteMsg = tamanhoFonte;
    disparaSomErro = somErro;
    synchronize([this] { MostrarMensagem(); });
}
