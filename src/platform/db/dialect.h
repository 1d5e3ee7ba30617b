#pragma once

#include <QString>
#include <QStringList>

#include "platform/db/field_type.h"

namespace platform {

enum class DialectKind { PostgreSQL, Oracle };

// Search statements (the lookup dialogs): how a search compares a column with the word typed,
// how letter case is compared, how the caller's statement is wrapped, and sort directions.
enum class SearchOperator {
    StartsWith,
    EndsWith,
    Contains,
    Equal,
    Less,
    LessOrEqual,
    Greater,
    GreaterOrEqual,
    NotEqual
};
enum class LetterCase { Upper, Lower, AsIs };
// Plain: "SELECT * FROM (" statement ")"; Aliased: "SELECT T.*  FROM (" statement ") T ".
enum class SearchWrapping { Plain, Aliased };
enum class SortDirection { Ascending, Descending };

// What code must build per SQL dialect. Everything that is not built in code lives in the
// statement catalog, one file per statement and dialect.
class Dialect {
public:
    virtual ~Dialect() = default;

    virtual DialectKind kind() const = 0;
    // Folder of this dialect in the statement catalog.
    virtual QString catalogFolder() const = 0;

    // Statement returning the next value of a sequence in a column SEQUENCIAL. The name must be
    // a plain (optionally schema-qualified) name; anything else raises platform::Error.
    virtual QStringList nextValueSql(const QString& sequence) const = 0;

    // One-value lookup: the first line compares key with the parameter ":1"; a second line
    // "AND (" + condition + ")" follows when condition is not empty. The table must be a plain
    // name, the column and the key plain names or one function of a plain name ("upper(ESTACAO)");
    // anything else raises platform::Error.
    virtual QStringList lookupSql(const QString& table, const QString& column, const QString& key,
                                  const QString& condition) const = 0;
    // Type the lookup key is bound with: the key travels as text and the server converts it to
    // the key column's type (Unknown = the server infers the type from the comparison).
    virtual FieldType lookupKeyType() const = 0;

    // Catalog query for a stored procedure's parameters, with parameters :SCHEMA and :NAME; columns
    // NAME, TYPE, MODE ("IN", "OUT", "INOUT") and KIND ("PROCEDURE" or "FUNCTION"). A routine without
    // parameters yields one row with a NULL NAME.
    virtual QStringList procedureParametersSql() const = 0;
    // Splits a procedure name into the schema and routine name the catalog knows it by.
    virtual void splitProcedureName(const QString& name, QString* schema, QString* routine) const = 0;
    // Call statement binding each named input parameter as ":" + name.
    virtual QStringList callProcedureSql(const QString& schema, const QString& routine, bool isFunction,
                                         const QStringList& inputNames) const = 0;
    // Parameter type as the catalog names it.
    virtual FieldType catalogType(const QString& typeName) const = 0;

    // Statement that enables a role for the session; Oracle needs the role's password (letters and
    // digits only), PostgreSQL sets the role without it. Anything else raises platform::Error.
    virtual QStringList setRoleSql(const QString& role, const QString& password) const = 0;

    // Upper-cases result column names that the server reports in lower case (unquoted names).
    virtual bool upperCasesUnquotedNames() const = 0;

    // A parameter may carry a list of values (an array of the server), so that one statement
    // writes many rows; without it, such work goes row by row.
    virtual bool bindsLists() const = 0;

    // --- Search statements. A caller's statement is wrapped as a derived table, so that the
    // conditions and orders added below it name its output columns whatever it looks like. Column
    // names are output names as the server reports them (Field::serverName); values are parameters.

    // The marker lines under which a search writes its condition and its order.
    static QString searchWhereMarker();
    static QString searchOrderMarker();
    // The opening line, the caller's lines, the closing line, then the two marker lines.
    virtual QStringList searchStatement(const QStringList& sql, SearchWrapping wrapping) const = 0;
    // An output column as a quoted identifier (a double quote inside the name doubled).
    static QString quotedName(const QString& name);
    // The column as a search compares it: folded to upper or lower case, and taken as text where the
    // comparison is between texts (pattern matching, folded case).
    virtual QString searchColumn(const QString& name, LetterCase letterCase, SearchOperator op) const = 0;
    // The comparison that follows the column, with the parameter `param` (a plain name).
    static QString searchPredicate(SearchOperator op, const QString& param);
    // The value bound to that parameter: the word with the wildcards of the operator. "%", "_" and
    // the escape character "\" in the word match only themselves.
    static QString searchValue(SearchOperator op, const QString& word);
    // The word with the pattern characters "%", "_" and "\" escaped by "\".
    static QString escapedPattern(const QString& word);
    // Type the search value is bound with (Unknown: the server converts the text to the column's type).
    virtual FieldType searchValueType() const = 0;
    // The condition line of a search: "WHERE ", the column expression and the predicate.
    static QString searchConditionLine(const QString& column, const QString& predicate);
    // A further condition line: the flag column equals 1 (set) or 0.
    virtual QString flagConditionLine(const QString& name, bool set) const = 0;
    // The order line of a search: the output column, ascending.
    static QString searchOrderLine(const QString& name);
    // A condition line that lets no row through: a run that only tells the statement's columns.
    static QString noRowsConditionLine();

    // --- Re-sorting a statement text by one column (lookup dialogs whose caller wrote the query).
    struct StatementParts {
        QString before;     // up to the first "where" (or "order by")
        QString condition;  // after "where " up to "order by" or the end
        QString order;      // after "order by " to the end
    };
    // Splits a text at its first "where" and its first "order by" (without regard to case); the
    // final line break is not part of the last piece.
    static StatementParts splitWhereOrder(const QString& text);
    // The order clause a re-sort writes, marked with its direction: " order by \"X\" ASC /* ORDER ASC */".
    static QString sortClause(const QString& name, SortDirection direction);
    // before, " where " and the condition when there is one, then the order clause.
    static QString joinWhereOrder(const QString& before, const QString& condition, const QString& sortClause);

    // --- Export layouts: the select expressions of the fields of a fixed-field layout, over the
    // layout's own statement as a derived table.

    // A text as an SQL string literal (single quotes, inner quotes doubled).
    static QString quotedText(const QString& text);
    // A number column as text: the format model `format` (an SQL literal) with a decimal comma and
    // a thousands point for its D and G elements.
    virtual QString numberAsText(const QString& column, const QString& format) const = 0;
    // A date column as text with the format model `format` (an SQL literal).
    static QString dateAsText(const QString& column, const QString& format);
    // The clause the expressions select from: the source statement as a derived table.
    virtual QString exportLayoutSource(const QString& source) const = 0;

    static const Dialect& forDriver(const QString& driverName);
    static const Dialect& postgres();
    static const Dialect& oracle();
};

// True for a plain name made of letters, digits, "_", "$", "#" and dots between parts.
bool isPlainName(const QString& name);

}  // namespace platform
