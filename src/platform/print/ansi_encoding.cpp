#include "platform/print/ansi_encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/print/print_error.h"

namespace platform::print {

namespace {

// Windows-1252 bytes 0x80..0x9F; the five undefined ones map to the C1 control of the same value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

bool isWindows1252(const QString& encoding) {
    QString name = encoding.trimmed().toLower();
    name.remove(QLatin1Char('-'));
    name.remove(QLatin1Char('_'));
    return name.isEmpty() || name == QLatin1String("windows1252") || name == QLatin1String("cp1252") ||
           name == QLatin1String("1252");
}

[[noreturn]] void unknownEncoding(const QString& encoding) {
    throw PrintError(Stage::Encoding, encoding, 0,
                     QStringLiteral("the text encoding \"%1\" is not known on this computer").arg(encoding));
}

char encode1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c) return char(0x80 + i);
    }
    return '?';
}

QByteArray encodeWithQt(const QString& text, const QString& encoding) {
    QStringEncoder encoder(encoding.trimmed().toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!encoder.isValid()) unknownEncoding(encoding);
    const QByteArray whole = encoder.encode(text);
    if (!encoder.hasError()) return whole;
    // Some character could not be encoded and the converter put its own substitute (0x1A, 0x7F...)
    // in its place: encode character by character so that each of those becomes '?'. A fresh
    // converter for each one, as resetting an ICU-backed one leaves it unusable.
    const QByteArray name = encoding.trimmed().toLatin1();
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        QStringEncoder single(name.constData(), QStringConverter::Flag::Stateless);
        const QByteArray one = single.encode(QStringView(text).mid(i, length));
        if (single.hasError() || one.isEmpty())
            bytes.append('?');
        else
            bytes.append(one);
        i += length;
    }
    return bytes;
}

}  // namespace

bool isKnownEncoding(const QString& encoding) {
    if (isWindows1252(encoding)) return true;
    return QStringEncoder(encoding.trimmed().toLatin1().constData()).isValid();
}

QByteArray encodeAnsi(const QString& text, const QString& encoding) {
    if (!isWindows1252(encoding)) return encodeWithQt(text, encoding);
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            bytes.append('?');  // outside the BMP: never in Windows-1252
            ++i;
        } else {
            bytes.append(encode1252(c.unicode()));
        }
    }
    return bytes;
}

QString decodeAnsi(const QByteArray& bytes, const QString& encoding) {
    if (!isWindows1252(encoding)) {
        QStringDecoder decoder(encoding.trimmed().toLatin1().constData());
        if (!decoder.isValid()) unknownEncoding(encoding);
        return decoder.decode(bytes);
    }
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        const uchar b = uchar(byte);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kHighControls[b - 0x80]) : QChar(char16_t(b));
    }
    return text;
}

}  // namespace platform::print
