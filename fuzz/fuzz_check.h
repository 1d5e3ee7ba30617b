#pragma once

// What the fuzz targets share: a failed property stops the run with the property's name and the
// texts involved, so that libFuzzer keeps the input as a crash.

#include <QString>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                                 \
    do {                                                                           \
        if (!(condition)) fuzzFail(#condition, __FILE__, __LINE__, {__VA_ARGS__}); \
    } while (false)

[[noreturn]] inline void fuzzFail(const char* condition, const char* file, int line,
                                  std::initializer_list<QString> texts) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n", file, line, condition);
    int n = 0;
    for (const QString& t : texts) {
        // Control characters shown as escapes: a NUL would end the text printed.
        QString shown;
        for (QChar c : t)
            shown += c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\')
                         ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                         : QString(c);
        std::fprintf(stderr, "  [%d] \"%s\"\n", n++, shown.toUtf8().constData());
    }
    std::abort();
}
