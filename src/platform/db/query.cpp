// The Query: a statement's text (its lines and named parameters), prepared and run on the data
// set's connection, its result table opened into the data set (the first packet of rows at once,
// the rest from the event loop, see dataset.cpp), or a command run for the rows it changed.

#include "platform/db/dataset.h"

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"

namespace platform {

Query::Query(QObject* parent) : DataSet(parent) {}

Query::Query(const QString& databaseName, QObject* parent) : DataSet(parent) {
    setDatabaseName(databaseName);
}

// Every change of the text comes through here, so the parsed form, the parameter list and the
// prepared flag cannot lag behind the lines. The data set is closed first, as its rows belong to
// the old text.
void Query::setSql(const QStringList& lines) {
    close();
    statementName_.clear();
    sql_ = lines;
    parsed_ = parseSql(sql_.join(QLatin1Char('\n')));
    params_.rebuild(parsed_.names);
    prepared_ = false;
}

void Query::setSqlText(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('\r'));
    setSql(t.split(QLatin1Char('\n')));
}

void Query::addSql(const QString& line) {
    QStringList lines = sql_;
    lines.append(line);
    setSql(lines);
}

void Query::insertSql(int index, const QString& line) {
    QStringList lines = sql_;
    // An index out of range is moved to the nearest end: with 3 lines, -1 inserts at 0 and 9
    // inserts at 3.
    lines.insert(std::clamp(index, 0, static_cast<int>(lines.size())), line);
    setSql(lines);
}

void Query::removeSql(int index) {
    QStringList lines = sql_;
    // An index out of range removes nothing, but setSql still runs and closes the data set.
    if (index >= 0 && index < lines.size()) lines.removeAt(index);
    setSql(lines);
}

void Query::loadSql(const QString& statementName) {
    setSql(Statements::lines(database().dialect(), statementName));
    // Set after setSql, which clears the name.
    statementName_ = statementName;
}

// Checks that there is a text and an engine, then sets the flag that lets runStatement choose
// executePrepared.
void Query::prepare() {
    if (sql_.join(QString()).trimmed().isEmpty()) throw Error(QStringLiteral("No SQL statement available"));
    database().engine();  // raises when the alias is unknown or not connected
    prepared_ = true;
}

// Binds the parameters in the order of params_ and raises at the first one without a value, before
// anything is run.
ResultSet Query::runStatement(int firstRows, std::unique_ptr<RowStream>* rest) {
    if (sql_.join(QString()).trimmed().isEmpty()) throw Error(QStringLiteral("No SQL statement available"));
    Database& db = database();
    QVector<BoundParam> bound;
    bound.reserve(params_.count());
    for (int i = 0; i < params_.count(); ++i) {
        const Param& p = params_[i];
        if (!p.bound()) throw Error(QStringLiteral("No value for parameter '%1'").arg(p.name()));
        bound.append(BoundParam{p.name(), p.dataType(), p.value(), p.isList(), p.list()});
    }
    try {
        // A request for a first packet takes precedence over the prepared flag; the remaining rows
        // are handed back through rest.
        if (rest && firstRows > 0) return db.engine().executeFirstRows(parsed_, bound, firstRows, *rest);
        if (prepared_) return db.engine().executePrepared(parsed_, bound);
        return db.engine().execute(parsed_, bound);
    } catch (Error& e) {
        // The error is caught by reference, so the bare throw passes on the same object with the
        // statement's name added.
        e.setStatement(statementName());
        throw;
    }
}

QString Query::statementName() const {
    if (!statementName_.isEmpty()) return statementName_;
    const QString text = sql_.join(QLatin1Char(' ')).simplified();
    // 117 characters and three dots keep a long text to 120.
    return text.size() > 120 ? text.left(117) + QStringLiteral("...") : text;
}

// On an active data set this does nothing and calls no handler. The first packet is loaded before
// fetching starts, so later rows find their columns in place, and afterOpen runs last.
void Query::open() {
    if (active()) return;
    if (beforeOpen) beforeOpen(*this);
    std::unique_ptr<RowStream> rest;
    ResultSet rs = runStatement(packetRows(), &rest);
    if (!rs.hasRows) throw Error(QStringLiteral("The statement returned no result set"));
    load(rs.columns, std::move(rs.rows), database().dialect().upperCasesUnquotedNames());
    startFetching(std::move(rest));
    if (afterOpen) afterOpen(*this);
}

void Query::execSQL() {
    close();
    const ResultSet rs = runStatement();
    rowsAffected_ = rs.rowsAffected;
}

}  // namespace platform
