// Named parameters of a statement text: parseSql on any text.
//
// Properties: the occurrences come in order, do not overlap and lie in the text; each starts with
// the colon and spells its name (plain or double-quoted) as the list of names has it, regardless of
// case; the names are distinct and each is used; replacing every occurrence with a fresh quoted
// name gives a text whose parameters are exactly those fresh names, in the same places.

#include "fuzz_check.h"
#include "platform/db/sql_text.h"

using platform::ParsedSql;

namespace {

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ParsedSql parsed = platform::parseSql(text);
    FUZZ_CHECK(parsed.text == text, text);

    for (int i = 0; i < parsed.names.size() && i < 64; ++i)
        for (int j = i + 1; j < parsed.names.size() && j < 64; ++j)
            FUZZ_CHECK(parsed.names.at(i).compare(parsed.names.at(j), Qt::CaseInsensitive) != 0, text,
                       parsed.names.at(i), parsed.names.at(j));
    FUZZ_CHECK(parsed.names.size() <= parsed.refs.size(), text);

    QVector<bool> used(parsed.names.size(), false);
    int end = 0;
    for (const platform::ParameterRef& ref : parsed.refs) {
        FUZZ_CHECK(ref.start >= end && ref.length >= 2 && ref.start + ref.length <= text.size(), text);
        FUZZ_CHECK(ref.index >= 0 && ref.index < parsed.names.size(), text);
        FUZZ_CHECK(text.at(ref.start) == QLatin1Char(':'), text);
        used[ref.index] = true;
        const QString written = text.mid(ref.start, ref.length);
        QString name;
        if (written.at(1) == QLatin1Char('"')) {
            FUZZ_CHECK(written.size() >= 3 && written.endsWith(QLatin1Char('"')), text, written);
            name = written.mid(2, written.size() - 3);
            FUZZ_CHECK(!name.contains(QLatin1Char('"')), text, written);
        } else {
            name = written.mid(1);
            for (QChar c : name) FUZZ_CHECK(isNameChar(c), text, written);
            // The name runs to the first character that cannot be part of it.
            FUZZ_CHECK(ref.start + ref.length == text.size() || !isNameChar(text.at(ref.start + ref.length)),
                       text, written);
        }
        FUZZ_CHECK(name.compare(parsed.names.at(ref.index), Qt::CaseInsensitive) == 0, text, written,
                   parsed.names.at(ref.index));
        end = ref.start + ref.length;
    }
    for (bool u : used) FUZZ_CHECK(u, text);

    const QString renamed = parsed.render([](int index) { return QStringLiteral(":\"P%1\"").arg(index); });
    const ParsedSql again = platform::parseSql(renamed);
    FUZZ_CHECK(again.refs.size() == parsed.refs.size(), text, renamed);
    for (int i = 0; i < again.names.size(); ++i)
        FUZZ_CHECK(again.names.at(i) == QStringLiteral("P%1").arg(i), text, renamed);
    for (int i = 0; i < again.refs.size(); ++i)
        FUZZ_CHECK(again.refs.at(i).index == parsed.refs.at(i).index, text, renamed);
    return 0;
}
