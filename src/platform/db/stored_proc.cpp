/*
 * Calls a stored procedure or function by way of ordinary queries. prepare splits the name and
 * reads the parameters from the database catalog into two lists: params_ holds types and values,
 * info_ the directions, and the two are matched by name. execProc prepares first if needed, builds
 * the dialect's call from the inputs that have values, runs it, and copies the output columns of
 * the first row back into params_.
 */
#include "platform/db/stored_proc.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"

namespace platform {

void StoredProc::prepare() {
    Database& db = Database::byName(databaseName_);
    const Dialect& dialect = db.dialect();
    dialect.splitProcedureName(name_, &schema_, &routine_);
    Query q(databaseName_);
    q.setSql(dialect.procedureParametersSql());
    q.paramByName(QStringLiteral("SCHEMA")).setAsString(schema_);
    q.paramByName(QStringLiteral("NAME")).setAsString(routine_);
    q.open();
    if (q.isEmpty()) throw Error(QStringLiteral("Stored procedure '%1' not found").arg(name_));
    // Identifies the routine of the first row. A later row with another value means that a second
    // routine shares the name, and the call would be ambiguous.
    const Value specific = q.fieldByName(QStringLiteral("SPECIFIC")).value();
    params_.clear();
    info_.clear();
    for (q.first(); !q.eof(); q.next()) {
        if (q.fieldByName(QStringLiteral("SPECIFIC")).value() != specific)
            throw Error(QStringLiteral("Stored procedure '%1' is overloaded").arg(name_));
        isFunction_ = q.fieldByName(QStringLiteral("KIND"))
                          .asString()
                          .compare(QLatin1String("FUNCTION"), Qt::CaseInsensitive) == 0;
        // A row without a parameter name adds no parameter, but it still shows that the routine
        // exists and whether it is a function.
        if (q.fieldByName(QStringLiteral("NAME")).isNull()) continue;
        ParamInfo info;
        info.name = q.fieldByName(QStringLiteral("NAME")).asString();
        // The column may come under either name, so the plain one is looked for first.
        const QString mode = q.fieldByName(q.findField(QStringLiteral("MODE")) ? QStringLiteral("MODE")
                                                                               : QStringLiteral("MODE_"))
                                 .asString()
                                 .toUpper();
        // "INOUT" contains both words and sets both flags; "IN" and "OUT" set one each.
        info.input = mode.contains(QLatin1String("IN"));
        info.output = mode.contains(QLatin1String("OUT"));
        info_.append(info);
        params_.add(info.name).setDataType(
            dialect.catalogType(q.fieldByName(QStringLiteral("TYPE")).asString()));
    }
    // Set once the whole list is read, so if the first load raises midway, the next execProc loads
    // it again.
    prepared_ = true;
}

void StoredProc::execProc() {
    if (!prepared_) prepare();
    Database& db = Database::byName(databaseName_);
    QStringList inputs;
    for (const ParamInfo& info : info_)
        if (info.input && params_.find(info.name)->bound()) inputs << info.name;
    Query q(databaseName_);
    q.setSql(db.dialect().callProcedureSql(schema_, routine_, isFunction_, inputs));
    for (const QString& name : inputs) {
        const Param& p = *params_.find(name);
        Param& target = q.paramByName(name);
        target.setDataType(p.dataType());
        target.setValue(p.value());
    }
    bool wantsOutput = false;
    for (const ParamInfo& info : info_) wantsOutput = wantsOutput || info.output;
    // Without outputs the call runs as a command, since open would raise if no result set came
    // back.
    if (!wantsOutput) {
        q.execSQL();
        return;
    }
    q.open();
    // With no row returned, the output parameters keep the values they had.
    if (q.isEmpty()) return;
    for (const ParamInfo& info : info_) {
        if (!info.output) continue;
        // An output with no column of its name in the result is passed over and keeps its value.
        if (Field* f = q.findField(info.name)) params_.find(info.name)->setValue(f->value());
    }
}

}  // namespace platform
