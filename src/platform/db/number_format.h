#pragma once

#include <QChar>
#include <QString>

namespace platform {

// Number pictures: formats a value with a picture made of digit positions and text, the classic
// way ("00000000" on 42 gives 00000042, "#,##0.00" on 1234.5 gives 1,234.50).
//
// A picture holds up to three sections separated by ";": for positive values, for negative values
// and for zero. Within a section:
//
//   0     digit position: the value's digit there, or a zero where the value has none.
//   #     digit position: the value's digit there, or nothing.
//         Digits are counted from the decimal point outwards. The leftmost "0" before the decimal
//         point and the rightmost "0" after it set the range of digits that are always shown; a
//         "#" inside that range shows a zero like a "0". Integer digits of the value beyond the
//         picture's positions are never dropped: they all come out at the first digit position
//         ("00000000" on 123456789 gives 123456789, "(00)" on 1234 gives (1234)).
//   .     the first one marks the decimal point; later ones are ignored. The value is rounded to
//         as many decimals as there are digit positions after it (none without a point). The
//         decimal separator is written just before the first decimal digit shown, and only when
//         one is shown ("#.##" on 2 gives 2, on 0.5 gives .5).
//   ,     before the decimal point: thousands separators between each group of three integer
//         digits shown, wherever the commas stand and however many there are. A comma after the
//         decimal point is ignored. Commas are never copied.
//   E+ E- e+ e-
//         scientific notation (the first such pair in the section): the value is rounded to as
//         many significant digits as the section has digit positions, the positions before the
//         decimal point are all filled with digits, and the exponent is written where the pair
//         stands, with the letter as written. "+" writes the sign of every exponent, "-" only
//         the minus of a negative one. The zeros right after the pair (up to four count) give the
//         exponent's minimum number of digits. Zero has exponent 0. An "E" or "e" not followed by
//         "+" or "-" is plain text, and so is every pair after the first.
//   'xx' "xx"
//         text in single or double quotes is copied without the quotes; a quote left open runs
//         to the end of the picture (";" included).
//   other characters are copied as they are, where they stand among the digit positions.
//
// Sections:
//   - one section: every value; a negative value gets a leading "-" (before any text).
//   - two sections: the first for positive values and zero, the second for negative values;
//     the second gets no "-" of its own.
//   - three sections: positive, negative, zero. Sections after the third are ignored.
//   - an empty negative or zero section, or a missing one, means the first section (and a
//     negative value shown with the first section gets its "-").
//   - a value that rounds to zero in its section (0.4 with "0", -0.004 with "0.00") is shown as
//     zero: with the zero section when there is one, else with the first section, never as -0.
//   - when the section to use is empty (an empty picture, ";(0)" on a positive value), the value
//     is written in the general format: the shortest form with up to 15 significant digits, in
//     scientific notation ("1E20", "1E-5") when the exponent is 15 or more or below -4.
//     The general format is used as well when the value, rounded, has more than 18 integer digits
//     and the section is not scientific.
//   - a section without digit positions shows only its text (and the "-" of a negative value in
//     the first section).
//
// Rounding: the value (a double) is taken with 18 significant digits of its exact binary value,
// then rounded half away from zero to the digits the section shows: 0.5 with "0" gives 1, 2.5
// gives 3, -1.125 with "0.00" gives -1.13, but 1.005 gives 1.00 since the double nearest 1.005 is
// 1.00499999999999989...
//
// Not a number and infinities are written NAN, INF and -INF whatever the picture.
//
// Any picture text is accepted: no picture makes it fail or loop, and the result grows only
// linearly with the picture (its digit positions, their thousands separators, its text).
//
// The decimal and thousands separators are given; a null decimal separator means "." and a null
// thousands separator writes no thousands separators.
QString formatFloat(const QString& picture, double value, QChar decimalSeparator, QChar thousandsSeparator);

// The same with the library's separators: FormatSettings::decimalSeparator() and
// FormatSettings::thousandsSeparator() (the workstation's unless overridden).
QString formatFloat(const QString& picture, double value);

// The general format (see above) with the given decimal separator (null means ".").
QString formatGeneral(double value, QChar decimalSeparator);

}  // namespace platform
