#pragma once

#include <QString>
#include <QStringList>

#include "platform/db/field_type.h"

namespace platform {

enum class DialectKind { PostgreSQL, Oracle };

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
    // "AND (" + condition + ")" follows when condition is not empty.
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

    static const Dialect& forDriver(const QString& driverName);
    static const Dialect& postgres();
    static const Dialect& oracle();
};

// True for a plain name made of letters, digits, "_", "$", "#" and dots between parts.
bool isPlainName(const QString& name);

}  // namespace platform
