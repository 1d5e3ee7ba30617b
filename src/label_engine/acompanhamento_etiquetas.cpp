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

bool TCliqueImpressao::marcarIndisponivel(const QString& porta, const QString& motivo) {
    std::lock_guard trava(mutex_);
    const QString chave = porta.trimmed();
    if (portas_.contains(chave)) return false;
    portas_.insert(chave, motivo);
    return true;
}

std::optional<QString> TCliqueImpressao::indisponivel(const QString& porta) const {
    std::lock_guard trava(mutex_);
    const auto it = portas_.constFind(porta.trimmed());
    if (it == portas_.constEnd()) return std::nullopt;
    return *it;
}
