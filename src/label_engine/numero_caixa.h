#pragma once

#include <QString>

// A box number as the plant compares it: the box is the same whether its number is written in upper
// or lower case, or read with the blanks, tabs, line ends and group separators (GS, shown as "␝") a
// scanner or a person adds around or inside it. Returns the number in upper case without them; the
// empty text for a number made of nothing else.
QString NumeroCaixaNormalizado(const QString& numeroCaixa);

// The longest box number the records of boxes keep, normalised.
inline constexpr int kTamanhoNumeroCaixa = 30;
