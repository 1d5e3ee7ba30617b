#pragma once

#include <QByteArray>
#include <QString>

namespace platform::print {

// Text of print files in the plants' "ANSI" code page: Windows-1252 unless a setting names
// another encoding. An empty name, "windows-1252", "cp1252" or "1252" (any case) mean
// Windows-1252, converted by a table of our own (no ICU needed); other names go to Qt's
// converters (UTF-8, ISO-8859-1, and what ICU knows: "ISO-8859-15", "IBM850"...).

// True when `encoding` can be used with encodeAnsi()/decodeAnsi().
bool isKnownEncoding(const QString& encoding);

// Characters that the encoding cannot represent become '?', one per character (a character
// outside the Basic Multilingual Plane included). In Windows-1252 the five bytes that it leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for U+0081, U+008D, U+008F, U+0090, U+009D, as
// on Windows; the other C1 control characters are unmappable.
// An unknown encoding raises PrintError with Stage::Encoding.
QByteArray encodeAnsi(const QString& text, const QString& encoding = {});

// Bytes undefined in the encoding decode to U+FFFD (never in Windows-1252, see above).
// An unknown encoding raises PrintError with Stage::Encoding.
QString decodeAnsi(const QByteArray& bytes, const QString& encoding = {});

}  // namespace platform::print
