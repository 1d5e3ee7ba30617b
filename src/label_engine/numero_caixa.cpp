#include "label_engine/numero_caixa.h"

QString NumeroCaixaNormalizado(const QString& numeroCaixa) {
    constexpr QChar kGsVisivel(0x241D);
    QString normalizado;
    normalizado.reserve(numeroCaixa.size());
    for (const QChar c : numeroCaixa) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c == kGsVisivel)
            continue;
        normalizado.append(c);
    }
    return normalizado.toUpper();
}
