// The engine for Qt's other SQL drivers (Oracle's QOCI in production): statements through
// QSqlQuery with positional binding, values through QVariant, on a host's connection or on one of
// its own. The PostgreSQL path is pg_engine.h's.

#include "platform/db/qt_engine.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "platform/db/calendar.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

namespace platform {

namespace {

// This is the type a null is bound with in qtValue. Date is tested ahead of isDateType so that it
// gets a QDate with no time part, whatever else that helper covers. A type that passes none of the
// tests goes as text.
QMetaType metaTypeFor(FieldType type) {
    if (isTextType(type)) return QMetaType::fromType<QString>();
    if (isIntegerType(type))
        return type == FieldType::LargeInt ? QMetaType::fromType<qlonglong>() : QMetaType::fromType<int>();
    if (isFloatType(type)) return QMetaType::fromType<double>();
    if (type == FieldType::Boolean) return QMetaType::fromType<bool>();
    if (type == FieldType::Date) return QMetaType::fromType<QDate>();
    if (isDateType(type)) return QMetaType::fromType<QDateTime>();
    return QMetaType::fromType<QString>();
}

// The branches follow metaTypeFor one for one, so a parameter has the same Qt type whether it
// holds a value or a null. A parameter of type Unknown takes its type from the value. A LargeInt 5
// is bound as a qlonglong and an Integer 5 as an int.
QVariant qtValue(const BoundParam& p) {
    const FieldType type = p.type == FieldType::Unknown ? fieldTypeOfValue(p.value) : p.type;
    // An empty value is bound as null too. The null QVariant still carries its type, so the driver
    // can tell a null number from a null text.
    if (p.value.isNullOrEmpty()) return QVariant(metaTypeFor(type));
    const Value& v = p.value;
    if (isTextType(type)) return v.toString();
    if (isIntegerType(type))
        return type == FieldType::LargeInt ? QVariant(qlonglong(v.toInt64())) : QVariant(v.toInt());
    if (isFloatType(type)) return v.toDouble();
    if (type == FieldType::Boolean) return v.toBool();
    if (type == FieldType::Date) return toQDate(v.toDateTime());
    if (isDateType(type)) return toQDateTime(v.toDateTime());
    return v.toString();
}

// Unsigned types share the field type of the signed type beside them, and a type not listed is
// read as a string. The result decides which branch valueOf takes for the column.
FieldType fieldTypeForMeta(const QMetaType& meta) {
    switch (meta.id()) {
        case QMetaType::Bool:
            return FieldType::Boolean;
        case QMetaType::Short:
        case QMetaType::UShort:
            return FieldType::SmallInt;
        case QMetaType::Int:
        case QMetaType::UInt:
            return FieldType::Integer;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return FieldType::LargeInt;
        case QMetaType::Double:
        case QMetaType::Float:
            return FieldType::Float;
        case QMetaType::QDate:
            return FieldType::Date;
        case QMetaType::QTime:
            return FieldType::Time;
        case QMetaType::QDateTime:
            return FieldType::DateTime;
        case QMetaType::QByteArray:
            return FieldType::Blob;
        default:
            return FieldType::String;
    }
}

Value valueOf(const QVariant& v, FieldType type) {
    // This test has to come first: on a null QVariant, toInt gives 0 and toString an empty text,
    // and the null would be lost.
    if (v.isNull()) return Value::null();
    switch (type) {
        case FieldType::Boolean:
            return Value::fromBool(v.toBool());
        case FieldType::SmallInt:
            return Value::fromSmallInt(static_cast<qint16>(v.toInt()));
        case FieldType::Integer:
            return Value::fromInt(v.toInt());
        case FieldType::LargeInt:
            return Value::fromInt64(v.toLongLong());
        case FieldType::Float:
            return Value::fromDouble(v.toDouble());
        case FieldType::Date:
            return Value::fromDate(toTDateTime(v.toDate()));
        case FieldType::Time:
            // December 30, 1899 is day zero of the TDateTime count, so a bare time has no whole
            // days: 06:00 is 0.25.
            return Value::fromDateTime(toTDateTime(QDateTime(QDate(1899, 12, 30), v.toTime())));
        case FieldType::DateTime:
            return Value::fromDateTime(toTDateTime(v.toDateTime()));
        default:
            return Value::fromString(v.toString());
    }
}

// Holds a QSqlDatabase, which is a handle: copies of it refer to one connection. Whether the
// engine may close that connection depends on ownedName_ alone.
class QtEngine final : public Engine {
public:
    // ownedName: the name of a connection of its own, removed with the engine; empty when borrowed.
    explicit QtEngine(QSqlDatabase db, QString ownedName = {})
        : db_(std::move(db)), ownedName_(std::move(ownedName)) {}
    // A borrowed connection is left open for its host. For an owned one the order matters: db_
    // must let go of the connection before removeDatabase, because Qt warns that a connection is
    // still in use while a handle refers to it.
    ~QtEngine() override {
        if (ownedName_.isEmpty()) return;
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(ownedName_);
    }
    bool healthy() const override { return db_.isOpen(); }

    // Reads the whole result into memory before it returns, so no query stays open on the
    // connection. A list parameter raises before exec, so the statement has not run by then.
    ResultSet execute(const ParsedSql& sql, const QVector<BoundParam>& params) override {
        QSqlQuery q(db_);
        // Must be set before the statement runs. It spares the driver from caching rows for moving
        // backwards, and the loop below needs next() only.
        q.setForwardOnly(true);
        // The number comes from the name's index, so "a = :X or b = :x or c = :Y" becomes "a = :P1
        // or b = :P1 or c = :P2". The parameters must therefore come in the order of sql.names, as
        // the loop below binds entry i to :P(i + 1).
        const QString text = sql.render([](int index) { return QStringLiteral(":P%1").arg(index + 1); });
        if (!q.prepare(text)) throw errorOf(q.lastError());
        for (int i = 0; i < params.size(); ++i) {
            if (params.at(i).isList)
                throw Error(QStringLiteral("Parameter '%1': this driver binds no lists of values")
                                .arg(params.at(i).name));
            q.bindValue(QStringLiteral(":P%1").arg(i + 1), qtValue(params.at(i)));
        }
        if (!q.exec()) throw errorOf(q.lastError());
        ResultSet rs;
        // Known only after exec. It separates a statement with a result set, even one without
        // rows, from a command that just reports a count.
        rs.hasRows = q.isSelect();
        if (rs.hasRows) {
            const QSqlRecord rec = q.record();
            for (int c = 0; c < rec.count(); ++c) {
                const QSqlField f = rec.field(c);
                rs.columns.append(
                    ColumnInfo{f.name(), fieldTypeForMeta(f.metaType()), f.length() > 0 ? f.length() : 0});
            }
            while (q.next()) {
                QVector<Value> row;
                for (int c = 0; c < rs.columns.size(); ++c)
                    row.append(valueOf(q.value(c), rs.columns.at(c).type));
                rs.rows.append(std::move(row));
            }
        } else {
            // Qt gives -1 here when the driver cannot tell the number.
            rs.rowsAffected = q.numRowsAffected();
        }
        return rs;
    }

    void begin() override {
        // Qt also returns false when the driver has no transactions, so that case raises as well.
        if (!db_.transaction()) throw errorOf(db_.lastError());
    }
    void commit() override {
        if (!db_.commit()) throw errorOf(db_.lastError());
    }
    void rollback() override {
        if (!db_.rollback()) throw errorOf(db_.lastError());
    }

private:
    static Error errorOf(const QSqlError& e) {
        // The database's own message is preferred; the general text is used when the driver
        // supplied none.
        const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        return Error(text, e.nativeErrorCode());
    }

    QSqlDatabase db_;
    QString ownedName_;
};

}  // namespace

// Each connection is registered under a name of its own, since addDatabase with a name already in
// use replaces the earlier connection. Every path that fails removes the name again before it
// raises.
std::unique_ptr<Engine> openQt(const ConnectionParams& params) {
    // Atomic, so threads opening connections at the same time get different names. The first is
    // platform_db_1.
    static QAtomicInteger<quint64> counter;
    const QString name = QStringLiteral("platform_db_%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(params.driver, name);
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw Error(QStringLiteral("Database driver '%1' is not available").arg(params.driver));
        }
        db.setHostName(params.hostName);
        // A port of 0 or less leaves the driver's default in place.
        if (params.port > 0) db.setPort(params.port);
        db.setDatabaseName(params.databaseName);
        db.setUserName(params.userName);
        db.setPassword(params.password);
        // Options "A=1" and "B=2" are passed as "A=1;B=2".
        db.setConnectOptions(params.options.join(QLatin1Char(';')));
        // Passing the name makes the engine the owner, which closes and removes the connection in
        // its destructor.
        if (db.open()) return std::make_unique<QtEngine>(db, name);
        // The error belongs to the connection, so it is copied before the handle is dropped.
        const QSqlError e = db.lastError();
        const QString text = e.databaseText().isEmpty() ? e.text() : e.databaseText();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw Error(text, e.nativeErrorCode());
    }
}

// No name is passed, so the engine borrows the connection and the caller remains responsible for
// closing it.
std::unique_ptr<Engine> createQtEngine(const QSqlDatabase& connection) {
    if (!connection.isOpen()) throw Error(QStringLiteral("Database connection is not open"));
    return std::make_unique<QtEngine>(connection);
}

}  // namespace platform
