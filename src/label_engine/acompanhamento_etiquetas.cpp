#include "label_engine/acompanhamento_etiquetas.h"

QString TAcompanhamentoEtiquetas::textoEstado(TSituacaoEtiqueta::Estado estado) {
    switch (estado) {
        case TSituacaoEtiqueta::Estado::Aguardando:
            return QStringLiteral("Aguardando");
        case TSituacaoEtiqueta::Estado::Imprimindo:
            return QStringLiteral("Imprimindo");
        case TSituacaoEtiqueta::Estado::Impressa:
            return QStringLiteral("Impressa");
        case TSituacaoEtiqueta::Estado::Cancelada:
            return QStringLiteral("Cancelada");
        case TSituacaoEtiqueta::Estado::NaoImpressa:
            return QStringLiteral("Não impressa");
    }
    return QString();
}
