/*
 * Builds SQL text in the PostgreSQL or Oracle form, along with the search, sort and export pieces
 * the two share. A caller gets one of two constant, fieldless dialect objects from a driver name,
 * then asks it for statements as lists of lines. Names cannot travel as bound parameters, so they
 * are checked as plain names or quoted as identifiers before being spliced in, and a failed check
 * throws Error. For a search, searchStatement wraps the caller's query and ends with two marker
 * lines; searchColumn and searchPredicate supply the condition and searchValue the bound text.
 * Those three must get the same operator, or the column form, comparison and wildcards no longer
 * fit together.
 */
#include "platform/db/dialect.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/db/errors.h"

namespace platform {

// Accepts one to three dot-separated parts, each starting with an ASCII letter or underscore.
// "A.B.C" passes; "A.B.C.D", "1A", "A..B" and an empty name do not.
bool isPlainName(const QString& name) {
    static const QRegularExpression re(
        QStringLiteral(R"(^[A-Za-z_][A-Za-z0-9_$#]*(\.[A-Za-z_][A-Za-z0-9_$#]*){0,2}$)"));
    return re.match(name).hasMatch();
}

namespace {

void requirePlainName(const QString& name, const char* what) {
    if (!isPlainName(name))
        throw Error(QStringLiteral("Invalid %1 name '%2'").arg(QLatin1String(what), name));
}

// A plain name, or one function applied to a plain name ("upper(ESTACAO)"): the column and key
// expressions a one-value lookup is given.
void requireNameOrCall(const QString& expression, const char* what) {
    // The inner group excludes parentheses, so nested calls do not match. Blanks around the
    // argument stay outside the capture: "upper( T.ESTACAO )" captures "upper" and "T.ESTACAO".
    // The argument is captured loosely here and judged afterwards, which is where "f(a, b)" and
    // "count(*)" are refused.
    static const QRegularExpression call(
        QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_$#]*)\s*\(\s*([^()]*?)\s*\)\s*$)"));
    const auto m = call.match(expression);
    // The conditional binds more loosely than &&, so a call needs both of its captures to be plain
    // names, while anything else is tested whole.
    if (m.hasMatch() ? isPlainName(m.captured(1)) && isPlainName(m.captured(2)) : isPlainName(expression))
        return;
    throw Error(QStringLiteral("Invalid %1 name '%2'").arg(QLatin1String(what), expression));
}

// The key expression comes first here, unlike in lookupSql. With key "upper(ESTACAO)", table "T",
// column "NOME" and no condition, the result is the single line "SELECT NOME FROM T WHERE
// upper(ESTACAO) = :1".
QStringList lookup(const QString& keyExpression, const QString& table, const QString& column,
                   const QString& condition) {
    // Names spliced into the text are plain names; the condition is the library's own SQL.
    requirePlainName(table, "table");
    requireNameOrCall(column, "column");
    requireNameOrCall(keyExpression, "key");
    QStringList lines{QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table +
                      QStringLiteral(" WHERE ") + keyExpression + QStringLiteral(" = :1")};
    // The parentheses keep an OR inside the condition from widening the result past the key
    // comparison.
    if (!condition.isEmpty()) lines << QStringLiteral("AND (") + condition + QStringLiteral(")");
    return lines;
}

// These are the operators for which searchPredicate writes LIKE and searchValue adds wildcards. A
// new pattern operator has to be added in all three places.
bool isPatternMatch(SearchOperator op) {
    return op == SearchOperator::StartsWith || op == SearchOperator::EndsWith ||
           op == SearchOperator::Contains;
}

// Every value other than Upper gives LOWER, so callers deal with AsIs before calling.
QString caseFunction(LetterCase letterCase) {
    return letterCase == LetterCase::Upper ? QStringLiteral("UPPER") : QStringLiteral("LOWER");
}

// The numeric-characters argument of the export layouts: decimal comma, thousands point.
QString numericCharacters() {
    // The doubled quotes belong to the outer SQL literal; the server reads the value
    // NLS_NUMERIC_CHARACTERS=',.' with the decimal character first and the group separator second.
    return QStringLiteral("'NLS_NUMERIC_CHARACTERS='',.'''");
}

// PostgreSQL folds unquoted names to lower case, does not turn numbers into text for LIKE, and
// reads an untyped literal in the type of the column beside it. Much of what differs from the
// Oracle class follows from these three rules.
class PostgresDialect final : public Dialect {
public:
    DialectKind kind() const override { return DialectKind::PostgreSQL; }
    QString catalogFolder() const override { return QStringLiteral("postgresql"); }

    QStringList nextValueSql(const QString& sequence) const override {
        requirePlainName(sequence, "sequence");
        // The sequence name sits inside a string literal, which works because a plain name holds
        // no quote that could end it.
        return {QStringLiteral("SELECT nextval('") + sequence + QStringLiteral("') SEQUENCIAL")};
    }

    QStringList lookupSql(const QString& table, const QString& column, const QString& key,
                          const QString& condition) const override {
        // The arguments change order here. All four are strings, so a swapped pair would still
        // compile.
        return lookup(key, table, column, condition);
    }
    FieldType lookupKeyType() const override { return FieldType::Unknown; }

    // The left join keeps a routine without parameters as one row. Overloads share a routine name
    // but differ in specific_name, so sorting by that first keeps the parameters of one overload
    // together, in declared order.
    QStringList procedureParametersSql() const override {
        return {
            QStringLiteral("SELECT p.parameter_name AS name, p.data_type AS type, p.parameter_mode AS mode,"),
            QStringLiteral("       r.routine_type AS kind, r.specific_name AS specific"),
            QStringLiteral("  FROM information_schema.routines r"),
            QStringLiteral("  LEFT JOIN information_schema.parameters p"),
            QStringLiteral(
                "    ON p.specific_schema = r.specific_schema AND p.specific_name = r.specific_name"),
            QStringLiteral(" WHERE r.routine_schema = lower(:SCHEMA) AND r.routine_name = lower(:NAME)"),
            QStringLiteral(" ORDER BY r.specific_name, p.ordinal_position")};
    }

    // SCHEMA.PACKAGE.ROUTINE is the function SCHEMA.PACKAGE_ROUTINE.
    void splitProcedureName(const QString& name, QString* schema, QString* routine) const override {
        requirePlainName(name, "procedure");
        const QStringList parts = name.split(QLatin1Char('.'));
        // A name without a dot belongs to the schema "public". Otherwise the first part is the
        // schema and the rest is joined by underscores: "A.B" gives "A" and "B", "A.B.C" gives "A"
        // and "B_C".
        if (parts.size() == 1) {
            *schema = QStringLiteral("public");
            *routine = parts.at(0);
        } else {
            *schema = parts.at(0);
            *routine = parts.mid(1).join(QLatin1Char('_'));
        }
    }

    QStringList callProcedureSql(const QString& schema, const QString& routine, bool isFunction,
                                 const QStringList& inputNames) const override {
        // A schema is required: an empty one would leave a leading dot, which fails the check and
        // throws.
        requirePlainName(schema + QLatin1Char('.') + routine, "procedure");
        QStringList args;
        for (const QString& n : inputNames) {
            requirePlainName(n, "parameter");
            // Named notation ties each argument to the placeholder of the same name, so the order
            // of inputNames does not matter and parameters with defaults can be left out.
            args << n + QStringLiteral(" => :") + n;
        }
        const QString call = schema + QLatin1Char('.') + routine + QLatin1Char('(') +
                             args.join(QStringLiteral(", ")) + QLatin1Char(')');
        // A function is read as a row source, so its output fields arrive as columns. For schema
        // "S", routine "P" and inputs A and B, a procedure gives "CALL S.P(A => :A, B => :B)".
        return {isFunction ? QStringLiteral("SELECT * FROM ") + call : QStringLiteral("CALL ") + call};
    }

    FieldType catalogType(const QString& typeName) const override {
        const QString t = typeName.toLower();
        if (t == QLatin1String("integer")) return FieldType::Integer;
        if (t == QLatin1String("smallint")) return FieldType::SmallInt;
        if (t == QLatin1String("bigint")) return FieldType::LargeInt;
        if (t == QLatin1String("numeric") || t == QLatin1String("double precision") ||
            t == QLatin1String("real"))
            return FieldType::Float;
        if (t == QLatin1String("boolean")) return FieldType::Boolean;
        if (t == QLatin1String("date")) return FieldType::Date;
        // This test must precede the one for "time", which is also a prefix of "timestamp without
        // time zone" and would turn date-times into times. Prefixes are used because the catalog
        // adds the time zone wording to the type name.
        if (t.startsWith(QLatin1String("timestamp"))) return FieldType::DateTime;
        if (t.startsWith(QLatin1String("time"))) return FieldType::Time;
        if (t == QLatin1String("bytea")) return FieldType::Blob;
        // Types not listed above are handled as text.
        return FieldType::String;
    }

    QStringList setRoleSql(const QString& role, const QString&) const override {
        requirePlainName(role, "role");
        return {QStringLiteral("SET ROLE ") + role};
    }

    bool upperCasesUnquotedNames() const override { return true; }
    bool bindsLists() const override { return true; }

    // TO_CHAR with the numeric-characters argument is a helper function here; a derived table needs
    // an alias.
    QString numberAsText(const QString& column, const QString& format) const override {
        // The three-argument form of arg fills the places in one pass, so a "%1" or "%2" inside
        // the column or format text is not itself replaced.
        return QStringLiteral("kavro_lib.to_char_nls(%1, %2, %3)").arg(column, format, numericCharacters());
    }
    QString exportLayoutSource(const QString& source) const override {
        return QStringLiteral("   FROM (") + source + QStringLiteral(") LAYOUT");
    }

    // A derived table needs a name of its own here.
    QStringList searchStatement(const QStringList& sql, SearchWrapping wrapping) const override {
        QStringList lines;
        if (wrapping == SearchWrapping::Plain)
            lines << QStringLiteral("SELECT * FROM (") << sql << QStringLiteral(") PESQUISA");
        else
            lines << QStringLiteral("SELECT T.*  FROM (") << sql << QStringLiteral(") T ");
        return lines << searchWhereMarker() << searchOrderMarker();
    }

    // Texts are compared as texts whatever the column's type (the other server converts numbers and
    // dates implicitly); a comparison of the column itself takes the value in the column's type.
    QString searchColumn(const QString& name, LetterCase letterCase, SearchOperator op) const override {
        // LIKE, UPPER and LOWER take no integer or date column here, hence the cast. For column
        // ID, AsIs with Contains gives CAST("ID" AS text), AsIs with Equal gives "ID", and Upper
        // gives UPPER(CAST("ID" AS text)) for any operator.
        const QString asText = QStringLiteral("CAST(") + quotedName(name) + QStringLiteral(" AS text)");
        // Only the column is folded. searchValue leaves the word's case alone, so the word must be
        // in the same case when bound, or it will not match.
        if (letterCase != LetterCase::AsIs)
            return caseFunction(letterCase) + QLatin1Char('(') + asText + QLatin1Char(')');
        return isPatternMatch(op) ? asText : quotedName(name);
    }
    FieldType searchValueType() const override { return FieldType::Unknown; }
    // An untyped literal takes the column's type (number, text or Boolean).
    QString flagConditionLine(const QString& name, bool set) const override {
        // The line opens with AND, so it has to follow a line that already opens the WHERE clause.
        return QStringLiteral("AND ") + quotedName(name) +
               (set ? QStringLiteral(" = '1'") : QStringLiteral(" = '0'"));
    }
};

// Oracle folds unquoted names to upper case, converts between text, numbers and dates implicitly,
// and accepts a derived table without an alias, so the casts and aliases of the PostgreSQL class
// are mostly absent.
class OracleDialect final : public Dialect {
public:
    DialectKind kind() const override { return DialectKind::Oracle; }
    QString catalogFolder() const override { return QStringLiteral("oracle"); }

    QStringList nextValueSql(const QString& sequence) const override {
        requirePlainName(sequence, "sequence");
        // DUAL has one row, so the sequence advances once per execution.
        return {QStringLiteral("SELECT ") + sequence + QStringLiteral(".NEXTVAL SEQUENCIAL FROM DUAL")};
    }

    QStringList lookupSql(const QString& table, const QString& column, const QString& key,
                          const QString& condition) const override {
        return lookup(key, table, column, condition);
    }
    FieldType lookupKeyType() const override { return FieldType::String; }

    // Each condition on the arguments carries (+); one without it would drop routines that have no
    // parameters. Position 0 is a function's return value and deeper data levels are the inner
    // fields of composite types, so both are left out. REPLACE turns "IN/OUT" into "INOUT", the
    // spelling PostgreSQL reports.
    QStringList procedureParametersSql() const override {
        return {QStringLiteral(
                    "SELECT A.ARGUMENT_NAME NAME, A.DATA_TYPE TYPE, REPLACE(A.IN_OUT, '/', '') MODE_,"),
                QStringLiteral("       DECODE(O.OBJECT_TYPE, 'FUNCTION', 'FUNCTION', 'PROCEDURE') KIND, "
                               "O.OBJECT_ID SPECIFIC"),
                QStringLiteral("  FROM ALL_OBJECTS O, ALL_ARGUMENTS A"),
                QStringLiteral(" WHERE O.OWNER = UPPER(:SCHEMA) AND O.OBJECT_NAME = UPPER(:NAME)"),
                QStringLiteral("   AND O.OBJECT_TYPE IN ('PROCEDURE', 'FUNCTION')"),
                QStringLiteral(
                    "   AND A.OBJECT_ID (+) = O.OBJECT_ID AND A.DATA_LEVEL (+) = 0 AND A.POSITION (+) > 0"),
                QStringLiteral(" ORDER BY O.OBJECT_ID, A.SEQUENCE")};
    }

    void splitProcedureName(const QString& name, QString* schema, QString* routine) const override {
        requirePlainName(name, "procedure");
        // The split is at the first dot, so a package stays with its routine: "A.B.C" gives "A"
        // and "B.C". Without a dot the schema is empty, which callProcedureSql takes as an
        // unqualified name.
        const int dot = name.indexOf(QLatin1Char('.'));
        *schema = dot < 0 ? QString() : name.left(dot);
        *routine = dot < 0 ? name : name.mid(dot + 1);
    }

    QStringList callProcedureSql(const QString& schema, const QString& routine, bool isFunction,
                                 const QStringList& inputNames) const override {
        // An empty schema is left out together with its dot, both in this check and in the call
        // text below, so that the text checked is the text sent.
        requirePlainName(schema.isEmpty() ? routine : schema + QLatin1Char('.') + routine, "procedure");
        QStringList args;
        for (const QString& n : inputNames) {
            requirePlainName(n, "parameter");
            args << n + QStringLiteral(" => :") + n;
        }
        const QString call = (schema.isEmpty() ? routine : schema + QLatin1Char('.') + routine) +
                             QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (isFunction) return {QStringLiteral("SELECT ") + call + QStringLiteral(" RESULT FROM DUAL")};
        // A procedure runs in an anonymous PL/SQL block. The semicolon after END is part of the
        // block's syntax and must stay, although a plain SQL statement is sent without one.
        return {QStringLiteral("BEGIN ") + call + QStringLiteral("; END;")};
    }

    FieldType catalogType(const QString& typeName) const override {
        const QString t = typeName.toUpper();
        // The type name carries no precision or scale, so a NUMBER that holds whole numbers is
        // also reported as Float.
        if (t == QLatin1String("NUMBER") || t == QLatin1String("FLOAT") ||
            t == QLatin1String("BINARY_DOUBLE"))
            return FieldType::Float;
        if (t == QLatin1String("PLS_INTEGER") || t == QLatin1String("BINARY_INTEGER"))
            return FieldType::Integer;
        // An Oracle DATE includes a time of day; mapping it to Date would lose that part.
        if (t == QLatin1String("DATE") || t.startsWith(QLatin1String("TIMESTAMP")))
            return FieldType::DateTime;
        if (t == QLatin1String("PL/SQL BOOLEAN")) return FieldType::Boolean;
        if (t == QLatin1String("BLOB") || t == QLatin1String("RAW")) return FieldType::Blob;
        return FieldType::String;
    }

    QStringList setRoleSql(const QString& role, const QString& password) const override {
        requirePlainName(role, "role");
        // The password is spliced in as text because SET ROLE takes no bound value. The pattern
        // needs at least one character, so an empty password is refused too.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
        // The message leaves out the rejected value, unlike the name errors, so the password does
        // not travel with the exception.
        if (!plain.match(password).hasMatch())
            throw Error(QStringLiteral("The role password setting is missing or invalid"));
        return {QStringLiteral("SET ROLE ") + role + QStringLiteral(" IDENTIFIED BY ") + password};
    }

    bool upperCasesUnquotedNames() const override { return false; }
    // Qt's OCI driver binds no arrays to a statement of this kind.
    bool bindsLists() const override { return false; }

    QString numberAsText(const QString& column, const QString& format) const override {
        return QStringLiteral("TO_CHAR(%1, %2, %3)").arg(column, format, numericCharacters());
    }
    QString exportLayoutSource(const QString& source) const override {
        return QStringLiteral("   FROM (") + source + QLatin1Char(')');
    }

    QStringList searchStatement(const QStringList& sql, SearchWrapping wrapping) const override {
        QStringList lines;
        if (wrapping == SearchWrapping::Plain)
            lines << QStringLiteral("SELECT * FROM (") << sql << QStringLiteral(")");
        else
            lines << QStringLiteral("SELECT T.*  FROM (") << sql << QStringLiteral(") T ");
        return lines << searchWhereMarker() << searchOrderMarker();
    }

    // The operator is not needed: Oracle converts numbers and dates to text by itself for LIKE,
    // UPPER and LOWER.
    QString searchColumn(const QString& name, LetterCase letterCase, SearchOperator) const override {
        if (letterCase == LetterCase::AsIs) return quotedName(name);
        return caseFunction(letterCase) + QLatin1Char('(') + quotedName(name) + QLatin1Char(')');
    }
    FieldType searchValueType() const override { return FieldType::String; }
    QString flagConditionLine(const QString& name, bool set) const override {
        // The comparison is with a number, so a character column is converted to a number by the
        // server and has to hold numeric text.
        return QStringLiteral("AND ") + quotedName(name) +
               (set ? QStringLiteral(" = 1") : QStringLiteral(" = 0"));
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Search statements

QString Dialect::searchWhereMarker() {
    // Both markers are SQL comments, so the wrapped statement also runs with nothing placed under
    // them.
    return QStringLiteral("/* Clausula WHERE */");
}

QString Dialect::searchOrderMarker() {
    return QStringLiteral("/* Clausula ORDER BY */");
}

QString Dialect::quotedText(const QString& text) {
    QString quoted = text;
    // Doubling keeps an inner quote from ending the literal: d'agua becomes 'd''agua'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString Dialect::dateAsText(const QString& column, const QString& format) {
    // Both arguments go in unchanged, so the format must already be an SQL literal, such as the
    // result of quotedText. TO_CHAR on a date takes the same form on both servers.
    return QStringLiteral("TO_CHAR(%1, %2)").arg(column, format);
}

// A quoted identifier is matched with its exact case on both servers, so the name must be spelled
// as the server reports it, not as upper-cased for display.
QString Dialect::quotedName(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Dialect::searchPredicate(SearchOperator op, const QString& param) {
    requirePlainName(param, "parameter");
    const QString value = QLatin1Char(':') + param;
    switch (op) {
        case SearchOperator::StartsWith:
        case SearchOperator::EndsWith:
        case SearchOperator::Contains:
            // The text sent reads ESCAPE '\'. Oracle has no default escape character, so without
            // this clause the backslashes from escapedPattern would count as ordinary characters.
            return QStringLiteral("LIKE ") + value + QStringLiteral(" ESCAPE '\\'");
        case SearchOperator::Equal:
            return QStringLiteral("= ") + value;
        case SearchOperator::Less:
            return QStringLiteral("< ") + value;
        case SearchOperator::LessOrEqual:
            return QStringLiteral("<= ") + value;
        case SearchOperator::Greater:
            return QStringLiteral("> ") + value;
        case SearchOperator::GreaterOrEqual:
            return QStringLiteral(">= ") + value;
        case SearchOperator::NotEqual:
            return QStringLiteral("<> ") + value;
    }
    // Every enumerator returns above; this covers a value outside the enumeration. Leaving out a
    // default case lets the compiler warn when a new operator is not handled.
    return QString();
}

QString Dialect::escapedPattern(const QString& word) {
    QString escaped;
    escaped.reserve(word.size() + 8);
    for (const QChar c : word) {
        // The backslash is escaped along with the wildcards, or one in the word would act on the
        // character after it. A single pass keeps added backslashes from being escaped again:
        // 50%_a becomes 50\%\_a.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QString Dialect::searchValue(SearchOperator op, const QString& word) {
    const QString any = QStringLiteral("%");
    switch (op) {
        case SearchOperator::StartsWith:
            return escapedPattern(word) + any;
        case SearchOperator::EndsWith:
            return any + escapedPattern(word);
        case SearchOperator::Contains:
            // An empty word gives "%%", which matches any text that is not NULL.
            return any + escapedPattern(word) + any;
        default:
            // Ordinary comparisons have no pattern characters, so an escaped word would no longer
            // equal the stored text.
            return word;
    }
}

QString Dialect::searchConditionLine(const QString& column, const QString& predicate) {
    return QStringLiteral("WHERE ") + column + QLatin1Char(' ') + predicate;
}

QString Dialect::searchOrderLine(const QString& name) {
    return QStringLiteral("ORDER BY ") + quotedName(name);
}

QString Dialect::noRowsConditionLine() {
    // The line opens with WHERE, so it takes the place of a search condition instead of joining
    // one.
    return QStringLiteral("WHERE 1 = 0");
}

// For "select * from T where A = 1 order by B", "where" is at 16 and "order by" at 28. The pieces
// are "select * from T ", "A = 1 " (from 22 up to 28) and "B" (from 37); blanks before each
// keyword stay with the piece in front.
Dialect::StatementParts Dialect::splitWhereOrder(const QString& text) {
    QString body = text;
    // One line break is removed at most, and the two-character form is tested first so that it
    // goes as a unit.
    if (body.endsWith(QLatin1String("\r\n")))
        body.chop(2);
    else if (body.endsWith(QLatin1Char('\n')) || body.endsWith(QLatin1Char('\r')))
        body.chop(1);
    // The lower-case copy serves only to find the keywords; the pieces are cut from body and keep
    // their own case.
    const QString lower = body.toLower();
    const int where = static_cast<int>(lower.indexOf(QLatin1String("where")));
    const int order = static_cast<int>(lower.indexOf(QLatin1String("order by")));
    StatementParts parts;
    const int beforeEnd = where >= 0 ? where : (order >= 0 ? order : static_cast<int>(body.size()));
    parts.before = body.left(beforeEnd);
    if (where >= 0) {
        // The limit covers a text that ends right after "where", where the start would lie one
        // past the end; the condition is then empty.
        const int from = std::min(where + 6, static_cast<int>(body.size()));  // after "where "
        const int to = order > where ? order : static_cast<int>(body.size());
        parts.condition = body.mid(from, std::max(0, to - from));
    }
    if (order >= 0) parts.order = body.mid(order + 9);  // after "order by "
    return parts;
}

QString Dialect::sortClause(const QString& name, SortDirection direction) {
    // The leading blank is needed because joinWhereOrder appends this clause without a separator.
    return QStringLiteral(" order by ") + quotedName(name) +
           (direction == SortDirection::Ascending ? QStringLiteral(" ASC /* ORDER ASC */")
                                                  : QStringLiteral(" DESC /* ORDER DESC */"));
}

QString Dialect::joinWhereOrder(const QString& before, const QString& condition, const QString& sortClause) {
    QString text = before;
    // A blank condition adds no "where", which would otherwise stand without an operand. Trimming
    // also drops the blank that splitWhereOrder leaves before "order by".
    if (!condition.trimmed().isEmpty()) text += QStringLiteral(" where ") + condition.trimmed();
    return text + sortClause;
}

const Dialect& Dialect::postgres() {
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // but must not delete it. Initialisation of a local static is thread-safe, and the object has
    // no state to guard afterwards.
    static const PostgresDialect d;
    return d;
}

const Dialect& Dialect::oracle() {
    static const OracleDialect d;
    return d;
}

// Accepts Qt driver names and server names in any case, but only as whole words: "qpsql" selects
// PostgreSQL. An empty or unlisted name throws, with the name as it was given, so there is no
// default dialect.
const Dialect& Dialect::forDriver(const QString& driverName) {
    const QString d = driverName.toUpper();
    if (d == QLatin1String("QPSQL") || d == QLatin1String("POSTGRESQL") || d == QLatin1String("QPSQL7"))
        return postgres();
    if (d == QLatin1String("QOCI") || d == QLatin1String("ORACLE") || d == QLatin1String("QOCI8"))
        return oracle();
    throw Error(QStringLiteral("Unsupported database driver '%1'").arg(driverName));
}

}  // namespace platform
