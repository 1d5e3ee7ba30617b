// Printer code read as the printer reads it: the text split into commands (field data and
// comments to the next caret, other parameters to the next caret or tilde, text outside commands
// ignored), their parameters read with the printer's defaults and bounds, and a field's bytes
// turned into the characters the printer prints (^FH escapes, ^CI character sets). What the
// commands do is the interpreter's (zpl_renderer.cpp).

#include <cstring>

#include "platform/print/zpl_parts.h"

namespace platform::print::zpl_internal {

namespace {

bool isPrefix(char c) {
    return c == '^' || c == '~';
}

}  // namespace

// Splits printer code into commands. Text outside commands is ignored, as the printer ignores it.
// Field data and comments run to the next caret; other parameters to the next caret or tilde.
QList<Command> tokenize(const QByteArray& bytes) {
    QList<Command> commands;
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isPrefix(bytes[i])) {
            ++i;
            continue;
        }
        Command c;
        c.prefix = bytes[i];
        c.offset = i;
        qsizetype at = i + 1;
        if (at < n && !isPrefix(bytes[at])) {
            const char first = upper(bytes[at++]);
            c.code.append(first);
            // ^A takes its font name where other commands have their second letter
            const bool fontCommand = c.prefix == '^' && first == 'A';
            if (!fontCommand && at < n && !isPrefix(bytes[at])) c.code.append(upper(bytes[at++]));
        }
        const bool data = c.prefix == '^' && (c.code == "FD" || c.code == "FX" || c.code == "FV");
        qsizetype end = at;
        while (end < n && bytes[end] != '^' && (data || bytes[end] != '~')) ++end;
        c.params.reserve(end - at);
        for (qsizetype k = at; k < end; ++k)
            if (bytes[k] != '\r' && bytes[k] != '\n') c.params.append(bytes[k]);
        commands.append(c);
        i = end;
    }
    return commands;
}

QList<QByteArray> splitParams(const QByteArray& params) {
    QList<QByteArray> parts = params.split(',');
    for (QByteArray& part : parts) part = part.trimmed();
    return parts;
}

std::optional<int> numberAt(const QList<QByteArray>& p, qsizetype index) {
    if (index >= p.size()) return std::nullopt;
    const QByteArray& s = p[index];
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    qint64 value = 0;
    bool digits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (value < 100'000'000) value = value * 10 + (s[i] - '0');
        digits = true;
    }
    if (!digits) return std::nullopt;
    return clampInt(negative ? -value : value, -kFar, kFar);
}

int numberOr(const QList<QByteArray>& p, qsizetype index, int fallback, int low, int high) {
    return std::clamp(numberAt(p, index).value_or(fallback), low, high);
}

char letterOr(const QList<QByteArray>& p, qsizetype index, char fallback) {
    if (index >= p.size() || p[index].isEmpty()) return fallback;
    return upper(p[index][0]);
}

char orientationOr(const QList<QByteArray>& p, qsizetype index, char fallback) {
    const char o = letterOr(p, index, fallback);
    return (o == 'N' || o == 'R' || o == 'I' || o == 'B') ? o : fallback;
}

// What a person reads in a list: control characters and bytes above 127 shown as '?'.
QString printable(char prefix, const QByteArray& code) {
    QString text{QLatin1Char(prefix)};
    for (char c : code) text.append(uchar(c) >= 0x20 && uchar(c) < 0x7F ? QLatin1Char(c) : QLatin1Char('?'));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Field data
// ---------------------------------------------------------------------------------------------

namespace {

// Code page 850, bytes 128..255: what the printer's single-byte character sets show there.
constexpr char16_t kCodePage850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};
// Windows-1252, bytes 128..159 (from 160 on it is Latin-1).
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char u = upper(c);
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

// ^FH: the indicator followed by two hexadecimal digits stands for that byte.
QByteArray unescapeHex(const QByteArray& data, char indicator) {
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == indicator && i + 2 < data.size()) {
            const int high = hexDigit(data[i + 1]);
            const int low = hexDigit(data[i + 2]);
            if (high >= 0 && low >= 0) {
                out.append(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.append(data[i]);
    }
    return out;
}

// The characters the printer prints for field bytes under ^CI `charset`.
QString decodeText(const QByteArray& bytes, int charset) {
    QString text;
    if (charset == 28) {
        text = QString::fromUtf8(bytes);
    } else {
        text.reserve(bytes.size());
        for (char c : bytes) {
            const uchar b = uchar(c);
            if (b < 0x80)
                text.append(QLatin1Char(char(b)));
            else if (charset == 27)
                text.append(b < 0xA0 ? QChar(kWindows1252[b - 0x80]) : QChar(char16_t(b)));
            else
                text.append(QChar(kCodePage850[b - 0x80]));
        }
    }
    // control characters print nothing
    text.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return text;
}

bool hasHighBytes(const QByteArray& bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) >= 0x80; });
}

}  // namespace platform::print::zpl_internal
