// The production steps a request may ask for (validation against the production order, entry lot,
// slaughter-lot link, shelf) are not offered by this engine yet: CriarEtq refuses a request that
// asks for one, and a direct call raises the same error.

#include "label_engine/gera_etiqueta_producao.h"

namespace {

[[noreturn]] void indisponivel(const char* passo) {
    throw platform::Error(
        QStringLiteral("O motor de etiquetas não executa a etapa \"%1\".").arg(QString::fromLatin1(passo)));
}

}  // namespace

void TGeraEtiquetaTesteira::ValidarEtiqueta() {
    indisponivel("validação da etiqueta");
}

void TGeraEtiquetaTesteira::GerarLoteEntrada() {
    indisponivel("lote de entrada");
}

void TGeraEtiquetaTesteira::AtualizarLoteAbate() {
    indisponivel("lote de abate");
}

bool TGeraEtiquetaTesteira::AtualizarPrateleira() {
    indisponivel("prateleira");
}

void RecusaEtapasIndisponiveis(const TEtiqueta& etq) {
    if (etq.validaTesteira) indisponivel("validação da etiqueta");
    if (etq.geraLoteEntrada) indisponivel("lote de entrada");
    if (etq.atualizaLoteAbate == 1) indisponivel("lote de abate");
    if (etq.atualizaPrateleira) indisponivel("prateleira");
}
