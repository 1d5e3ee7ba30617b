// Hexadecimal text of the label layouts: HexParaTexto on any bytes.
//
// Properties: any text decodes to at most one character per four hexadecimal digits; a UTF-16 text
// written as hexadecimal (low byte first, digits in either case) decodes back to itself, also when
// text that is no hexadecimal number follows; decoding stops at the first pair that is no number, so
// the decoding of a text is the decoding of its valid start.

#include <fuzzer/FuzzedDataProvider.h>
#include <QByteArray>
#include <cctype>

#include "fuzz_check.h"
#include "host_interface/shared_routines.h"

namespace {

QByteArray hexOf(const QString& text, FuzzedDataProvider& in) {
    static const char lower[] = "0123456789abcdef";
    static const char upper[] = "0123456789ABCDEF";
    const bool mixed = in.ConsumeBool();
    QByteArray hex;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const unsigned char bytes[2] = {static_cast<unsigned char>(u & 0xFF),
                                        static_cast<unsigned char>(u >> 8)};
        for (unsigned char b : bytes) {
            const char* digits = mixed && in.ConsumeBool() ? upper : lower;
            hex += digits[b >> 4];
            hex += digits[b & 0xF];
        }
    }
    return hex;
}

QString show(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const QByteArray raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString decoded = HexParaTexto(raw);
    FUZZ_CHECK(decoded.size() <= raw.size() / 4, show(raw), decoded);

    // The valid start: whole pairs of hexadecimal digits, in whole groups of four.
    qsizetype valid = 0;
    auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    while (valid + 1 < raw.size() && isHex(raw[valid]) && isHex(raw[valid + 1])) valid += 2;
    FUZZ_CHECK(HexParaTexto(raw.left(valid - valid % 4)) == decoded, show(raw), decoded);

    FuzzedDataProvider in(data, size);
    const std::u16string units = [&] {
        std::u16string s;
        const size_t n = in.ConsumeIntegralInRange<size_t>(0, 64);
        for (size_t i = 0; i < n && in.remaining_bytes() > 0; ++i) s += in.ConsumeIntegral<char16_t>();
        return s;
    }();
    const QString text = QString::fromStdU16String(units);
    QByteArray hex = hexOf(text, in);
    FUZZ_CHECK(HexParaTexto(hex) == text, text, QString::fromLatin1(hex));
    // Anything after it that starts with a pair that is no hexadecimal number is not read.
    const std::string tail = in.ConsumeRemainingBytesAsString();
    if (!tail.empty() && !isHex(tail[0])) {
        hex += QByteArray(tail.data(), static_cast<qsizetype>(tail.size()));
        FUZZ_CHECK(HexParaTexto(hex) == text, text, show(hex));
    }
    return 0;
}
