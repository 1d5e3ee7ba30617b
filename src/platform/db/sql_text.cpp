/*
 * Finds the named parameters of an SQL text and rewrites the text with another style of
 * placeholder. parseSql first looks in a cache shared by all threads; for a new text, parseText
 * scans once from left to right and records where each parameter stands and which name it has.
 * render then splices placeholders in at those positions, so the refs must stay in text order and
 * belong to the same text. The dollar-numbered form is made by that same render at the end of the
 * scan.
 */
#include "platform/db/sql_text.h"

#include <QHash>
#include <mutex>

namespace platform {

namespace {

// Letters and digits are Unicode's, so an accented letter is part of a name too.
bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// Length of a dollar-quote tag ("$$" or "$tag$") starting at i, or 0.
int dollarTagLength(const QString& s, int i) {
    // For example "$$" gives 2, "$fn$" gives 4, and a "$" with no second one after its tag gives
    // 0.
    if (s.at(i) != QLatin1Char('$')) return 0;
    if (i > 0 && isNameChar(s.at(i - 1))) return 0;  // "a$b" is part of an identifier
    int j = i + 1;
    while (j < s.size() && (s.at(j).isLetterOrNumber() || s.at(j) == QLatin1Char('_'))) {
        if (j == i + 1 && s.at(j).isDigit()) return 0;  // "$1" is a positional parameter
        ++j;
    }
    if (j < s.size() && s.at(j) == QLatin1Char('$')) return j - i + 1;
    return 0;
}

}  // namespace

int ParsedSql::indexOf(const QString& name) const {
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString ParsedSql::render(const std::function<QString(int)>& placeholder) const {
    QString out;
    // Sixteen characters for each parameter is only an estimate that saves reallocations; longer
    // placeholders still fit.
    out.reserve(text.size() + refs.size() * 16);
    int pos = 0;
    for (const ParameterRef& ref : refs) {
        // Copies the text between the previous parameter and this one; what follows the last one
        // is added after the loop.
        out += QStringView(text).mid(pos, ref.start - pos);
        out += placeholder(ref.index);
        pos = ref.start + ref.length;
    }
    out += QStringView(text).mid(pos);
    return out;
}

namespace {

// Each branch steps over one whole construct, so a colon inside it is never looked at; one left
// unclosed runs to the end of the text. In "a = :x and b = :X" the refs start at 4 and 15, both
// with length 2 and index 0, names holds just "x", and numbered is "a = $1 and b = $1".
ParsedSql parseText(const QString& text) {
    ParsedSql parsed;
    parsed.text = text;
    const QString& s = text;
    const int n = s.size();
    int i = 0;
    auto addRef = [&](int start, int length, const QString& name) {
        int index = parsed.indexOf(name);
        if (index < 0) {
            index = parsed.names.size();
            parsed.names.append(name);
        }
        parsed.refs.append(ParameterRef{start, length, index});
    };
    while (i < n) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('\'')) {  // literal; '' is a quote inside it
            ++i;
            while (i < n) {
                if (s.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                        // Both quotes are passed together; otherwise the first would end the
                        // literal, and the rest of it would be scanned as SQL.
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            ++i;
        } else if (c == QLatin1Char('"')) {  // quoted identifier
            // A doubled quote needs no case of its own: "a""b" is passed as two identifiers side
            // by side and ends at the same place.
            const int end = s.indexOf(QLatin1Char('"'), i + 1);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            const int end = s.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? n : end + 1;
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const int end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (const int tag = dollarTagLength(s, i); tag > 0) {
            // Only the same tag closes the body, so a "$$" inside "$fn$ ... $fn$" does not end it.
            const int end = s.indexOf(s.mid(i, tag), i + tag);
            i = end < 0 ? n : end + tag;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && (s.at(i + 1) == QLatin1Char(':') || s.at(i + 1) == QLatin1Char('='))) {
                // Both characters must go at once, or the second colon of "::int" would start a
                // parameter named int.
                i += 2;  // "::" cast or ":=" assignment
            } else if (i + 1 < n && s.at(i + 1) == QLatin1Char('"')) {
                const int end = s.indexOf(QLatin1Char('"'), i + 2);
                if (end < 0) {
                    i = n;
                } else {
                    // The ref covers the colon and both quotes, but the name only what is between
                    // them: :"A b" has length 6 and the name A b.
                    addRef(i, end + 1 - i, s.mid(i + 2, end - i - 2));
                    i = end + 1;
                }
            } else if (i + 1 < n && isNameChar(s.at(i + 1))) {
                int j = i + 1;
                while (j < n && isNameChar(s.at(j))) ++j;
                addRef(i, j - i, s.mid(i + 1, j - i - 1));
                i = j;
            } else {
                ++i;
            }
        } else {
            ++i;
        }
    }
    parsed.numbered = parsed.render([](int index) { return QLatin1Char('$') + QString::number(index + 1); })
                          .toUtf8();
    return parsed;
}

}  // namespace

ParsedSql parseSql(const QString& text) {
    // The statements of a process are few and run again and again (a label run's, a form's writes):
    // each text is parsed once. A process that makes texts without end starts the cache again.
    static std::mutex mutex;
    static QHash<QString, ParsedSql> parsed;
    constexpr qsizetype kMaxTexts = 1000;
    {
        std::lock_guard lock(mutex);
        const auto it = parsed.constFind(text);
        if (it != parsed.constEnd()) return *it;
    }
    // Parsed without the lock, so a long text holds up no other thread. Two threads may parse the
    // same text at once; the later insert replaces an equal result.
    ParsedSql made = parseText(text);
    std::lock_guard lock(mutex);
    // Results already returned are values of their own and survive the clearing.
    if (parsed.size() >= kMaxTexts) parsed.clear();
    parsed.insert(text, made);
    return made;
}

}  // namespace platform
