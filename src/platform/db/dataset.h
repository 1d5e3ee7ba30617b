#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

#include "platform/db/engine.h"
#include "platform/db/field_type.h"
#include "platform/db/sql_text.h"
#include "platform/db/value.h"

class QTimer;

namespace platform {

class Database;
class DataSet;
class Error;
class Query;
class UpdateSql;

// A named, typed statement parameter.
class Param {
public:
    Param() = default;
    explicit Param(QString name) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    FieldType dataType() const { return type_; }
    void setDataType(FieldType type) { type_ = type; }
    const Value& value() const { return value_; }
    // Keeps a declared type; an undeclared parameter takes the type of the value.
    void setValue(const Value& value);
    bool isNull() const { return value_.isNullOrEmpty(); }
    bool bound() const { return isList_ || !value_.isEmpty(); }

    void setAsString(const QString& v);
    void setAsInteger(qint32 v);
    void setAsSmallInt(qint16 v);
    void setAsLargeInt(qint64 v);
    void setAsFloat(double v);
    void setAsCurrency(double v);
    void setAsBoolean(bool v);
    void setAsDate(TDateTime v);
    void setAsDateTime(TDateTime v);
    // A NULL of the declared type (the type stays).
    void clear() {
        value_ = Value::null();
        list_.clear();
        isList_ = false;
    }
    // A list of values of one type (an array of the server), where the dialect binds lists
    // (Dialect::bindsLists); an empty element is a NULL.
    void setList(FieldType type, QVector<Value> values) {
        type_ = type;
        value_ = Value::null();
        list_ = std::move(values);
        isList_ = true;
    }
    bool isList() const { return isList_; }
    const QVector<Value>& list() const { return list_; }

    QString asString() const { return value_.toString(); }
    qint32 asInteger() const { return value_.toInt(); }
    double asFloat() const { return value_.toDouble(); }
    TDateTime asDateTime() const { return value_.toDateTime(); }

private:
    // The typed setters declare the parameter's type together with its value.
    void assign(FieldType type, const Value& value) {
        type_ = type;
        value_ = value;
        list_.clear();
        isList_ = false;
    }

    QString name_;
    FieldType type_ = FieldType::Unknown;
    Value value_;
    QVector<Value> list_;
    bool isList_ = false;
};

class Params {
public:
    int count() const { return list_.size(); }
    Param& operator[](int index) { return list_[index]; }
    const Param& operator[](int index) const { return list_[index]; }
    Param* find(const QString& name);
    const Param* find(const QString& name) const;
    // Raises platform::Error "Parameter 'X' not found".
    Param& byName(const QString& name);
    // Rebuilds the list for new names, keeping type and value of names that remain.
    void rebuild(const QStringList& names);
    void clear() { list_.clear(); }
    Param& add(const QString& name);

private:
    QVector<Param> list_;
};

// One column of a dataset, read and written on the dataset's current row.
class Field {
public:
    Field(DataSet* owner, int index, QString name, FieldType type, int size, QString serverName = {},
          int scale = -1)
        : owner_(owner),
          index_(index),
          name_(std::move(name)),
          serverName_(std::move(serverName)),
          type_(type),
          size_(size),
          scale_(scale) {}

    const QString& fieldName() const { return name_; }
    // The column's name as the server reported it (before upper-casing and numbering of duplicates):
    // the name a statement wrapped around this one gives the column.
    QString serverName() const { return serverName_.isEmpty() ? name_ : serverName_; }
    FieldType dataType() const { return type_; }
    int size() const { return size_; }
    // Decimal places a number column keeps (0: whole numbers only), -1 when the server did not say.
    int scale() const { return scale_; }
    int index() const { return index_; }
    DataSet* dataSet() const { return owner_; }

    QString displayLabel() const { return label_.isEmpty() ? name_ : label_; }
    void setDisplayLabel(const QString& label) { label_ = label; }
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool ro) { readOnly_ = ro; }

    Value value() const;
    Value oldValue() const;  // the value when the row was read (before cached changes)
    bool isNull() const { return value().isNullOrEmpty(); }
    QString asString() const { return value().toString(); }
    qint32 asInteger() const { return value().toInt(); }
    qint64 asLargeInt() const { return value().toInt64(); }
    double asFloat() const { return value().toDouble(); }
    bool asBoolean() const { return value().toBool(); }
    TDateTime asDateTime() const { return value().toDateTime(); }
    // The text a grid or a read-only text shows (dates in the short pattern, numbers with the
    // workstation's decimal separator, empty for NULL).
    QString displayText() const { return value().toString(); }

    // Setters need the dataset in edit or insert state; the value is converted to the field's type
    // (a value that does not convert raises platform::Error). A text that a number field cannot
    // take as it is written (no number, more decimals than the column keeps, below the dataset's
    // minimum for the field) raises an input error naming it: nothing typed is rounded.
    void setValue(const Value& v);
    void setAsString(const QString& v);
    void setAsInteger(qint32 v) { setValue(Value::fromInt(v)); }
    void setAsFloat(double v) { setValue(Value::fromDouble(v)); }
    void setAsDateTime(TDateTime v) { setValue(Value::fromDateTime(v)); }
    void setAsBoolean(bool v) { setValue(Value::fromBool(v)); }
    void clear() { setValue(Value::null()); }

private:
    DataSet* owner_;
    int index_;
    QString name_;
    QString serverName_;
    FieldType type_;
    int size_;
    int scale_;
    QString label_;
    bool readOnly_ = false;
};

// The type a value carries when it is given to an undeclared parameter.
FieldType fieldTypeOfValue(const Value& v);

// Converts a value to the storage kind of a field type ("" to NULL for non-text fields).
Value convertForField(const Value& v, FieldType type, const QString& fieldName);

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;
};

// The rows of a result kept in memory with a current row, the browse/edit/insert states, and
// the cache of changes that an UpdateSql writes back. Views follow it through its signals.
class DataSet : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool fetching READ fetching NOTIFY fetchFinished)
public:
    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& alias);
    // The database registered under databaseName() in this thread (raises for an unknown alias).
    Database& database() const;

    bool active() const { return state_ != DataSetState::Inactive; }
    DataSetState state() const { return state_; }
    virtual void open() = 0;
    void close();

    // Fields of the open dataset.
    int fieldCount() const { return static_cast<int>(fields_.size()); }
    Field& fieldAt(int index) const { return *fields_.at(index); }
    Field* findField(const QString& name) const;
    Field& fieldByName(const QString& name) const;  // raises "Field 'X' not found"

    // Navigation.
    int recordCount() const { return rows_.size(); }
    bool isEmpty() const { return rows_.isEmpty(); }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    int recNo() const { return current_ + 1; }   // 1-based, 0 when empty
    int currentRow() const { return current_; }  // 0-based, -1 when empty
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    void setCurrentRow(int row);

    using Bookmark = qint64;
    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark bookmark) const;
    void gotoBookmark(Bookmark bookmark);
    // Finds the first row whose fields (names separated by ";") equal the values; moves there.
    bool locate(const QString& fieldNames, const QVector<Value>& values, LocateOptions options = {});

    // The smallest value a number field takes (kept by field name across openings, as settings of
    // the form's persistent fields are); a smaller one raises an input error.
    void setMinValue(const QString& fieldName, double minValue);
    std::optional<double> minValue(const QString& fieldName) const;

    // Editing.
    bool canModify() const { return cachedUpdates_ || modifiable_; }
    void setModifiable(bool on) { modifiable_ = on; }
    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    // Posts a pending edit (the state becomes browse).
    void checkBrowseMode();

    // Cached updates.
    bool cachedUpdates() const { return cachedUpdates_; }
    void setCachedUpdates(bool on);
    UpdateSql* updateObject() const { return updateObject_; }
    void setUpdateObject(UpdateSql* update) { updateObject_ = update; }
    bool updatesPending() const;
    UpdateStatus updateStatus() const;
    // Writes the cached changes through the update object; on failure the cache stays as it was.
    void applyUpdates();
    // Forgets the cached changes (they are now the rows as read).
    void commitUpdates();
    // Puts back the rows as read.
    void cancelUpdates();

    // Views stop following the dataset while controls are disabled.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return disableCount_ > 0; }

    // Reading in packets, for lists that may be long: open() reads the first `firstRows` rows and
    // returns; the others are appended a packet at a time (each a few tens of milliseconds) while
    // the event loop of the dataset's thread runs, signalled by rowsAboutToBeAppended/rowsAppended.
    // recordCount() counts the rows read so far; next() past them, last() and locate() read the
    // rest first. Any other statement or transaction on the connection first reads what is left
    // (the rows come at the next packet); close() drops it and the server stops the statement.
    // 0 (the default): every row at open. Engines that cannot read in parts read every row.
    void setPacketRows(int firstRows) { packetRows_ = std::max(firstRows, 0); }
    int packetRows() const { return packetRows_; }
    // True while rows of the open result are still to be read.
    bool fetching() const { return stream_ != nullptr; }
    // Reads what is left of the result now. An error of the statement closes the dataset (as a
    // failed open leaves it) and is raised.
    void fetchAll();
    // Receives an error of a packet read from the event loop (nobody's call to raise it to); the
    // dataset is already closed. Without it the error is logged.
    std::function<void(DataSet&, const Error&)> onFetchError;

    // Values for views.
    const Value& cell(int row, int column) const;
    Value originalCell(int row, int column) const;

    std::function<void(DataSet&)> beforeOpen;
    std::function<void(DataSet&)> afterOpen;
    std::function<void(DataSet&)> beforeClose;
    std::function<void(DataSet&)> beforePost;  // may raise SilentAbort to refuse the post
    std::function<void(DataSet&)> afterPost;
    std::function<void(DataSet&)> afterScroll;

    // Called by the database being destroyed.
    void databaseGone(Database* db);

    // Controls that hold an edit of their own (a grid's open cell editor) hand it to the fields when
    // the dataset posts, before its before-post handler runs; a hook may raise to refuse the post.
    // The hook goes with its owner.
    void addUpdateRecordHook(QObject* owner, std::function<void()> hook);
    void removeUpdateRecordHooks(QObject* owner);

signals:
    void layoutReset();            // opened, closed, rows added or removed
    void rowChanged(int row);      // values of one row changed
    void currentChanged(int row);  // the current row moved
    void stateChanged();
    // Rows first..last (0-based) are about to be added at the end / have been added (packets).
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    // The last packet of the result has been read (also after an error).
    void fetchFinished();

protected:
    struct Row {
        QVector<Value> values;
        QVector<Value> original;
        UpdateStatus status = UpdateStatus::Unmodified;
        qint64 id = 0;
    };

    // Fills the dataset after its statement ran.
    void load(const QVector<ColumnInfo>& columns, QVector<QVector<Value>>&& rows, bool upperCaseLowerNames);
    // After load: what reads the rest of the result, a packet at a time.
    void startFetching(std::unique_ptr<RowStream> rest);
    void setState(DataSetState state);
    virtual void internalClose() {}

private:
    friend class Field;
    Value& bufferValue(int column);
    const Row* currentRecord() const;
    void notifyLayout();
    void notifyRow(int row);
    void notifyCurrent();
    void moveTo(int row);
    // Reads one packet (waitMs as RowStream::fetch) and appends it; false when the result ended.
    // Raises the statement's error with the dataset closed.
    bool fetchPacket(int maxRows, int waitMs);
    void fetchFromEventLoop();
    void stopFetching();
    void appendRows(QVector<QVector<Value>>&& rows);
    // Runs one statement of the update object for a row; `changesAStoredRow` for a modify or delete.
    void executeUpdate(const QStringList& sql, const Row& row, bool changesAStoredRow);
    // Writes the modified rows with the update object's statement over lists, in one round trip.
    void executeBatchUpdate(const QVector<const Row*>& rows);
    // Binds a statement's parameters from a row (see UpdateSql).
    void bindRow(Query& q, const Row& row) const;
    // Binds the update object's own parameters of a statement and hands the others to `bindField`
    // with their field and whether they name its value as read (":OLD_").
    void bindUpdateParams(Query& q, const std::function<void(Param&, const Field&, bool)>& bindField) const;
    // The value a parameter takes from a row: the field's new value, or its value as read.
    static Value updateValue(const Row& row, int column, bool old);
    // A row that its statement did not write: RecordChanged when the update object can tell whether
    // the row moved on or is gone (its fetch statement), else "Update failed". Always raises.
    [[noreturn]] void refuseRow(const QStringList& sql, const Query& bound, const Row& row,
                                qint64 rowsChanged);
    // Names the statement and the row (its old values) in a failure of writing it.
    static void describeFailure(Error& e, const QStringList& sql, const Query& bound, qint64 rowsChanged);
    // The field a parameter of an update statement names: ":FIELD" or ":OLD_FIELD" (*old set), or
    // nullptr when it names an own parameter of the update object.
    const Field* updateField(const QString& param, bool* old) const;

    QString databaseName_;
    Database* attachedTo_ = nullptr;
    DataSetState state_ = DataSetState::Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    QVector<Row> rows_;
    QVector<Row> deleted_;
    Row buffer_;  // the row being edited or inserted
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    qint64 nextId_ = 1;
    bool cachedUpdates_ = false;
    bool modifiable_ = false;
    UpdateSql* updateObject_ = nullptr;
    QHash<QString, double> minValues_;
    int disableCount_ = 0;
    QVector<QPair<QObject*, std::function<void()>>> updateRecordHooks_;
    int packetRows_ = 0;
    std::unique_ptr<RowStream> stream_;
    QTimer* packetTimer_ = nullptr;
};

// The statements that write a cached change back: in each, ":FIELD" is the field's new value and
// ":OLD_FIELD" its value as read; a parameter that names no field takes the value set with
// setParam. A modify or delete statement that states the row as read (its old values in the
// condition) changes no row when the row has moved on: the fetch-row statement, when there is one,
// then reads the row by its key and tells a row changed by another user (RecordChanged) from a row
// that is gone (RecordChanged::deleted()).
//
// Where the dialect binds lists, batchModifySql (when given) writes every modified row in one
// statement instead of modifySql row by row: each ":FIELD" and ":OLD_FIELD" is a list with one
// element per modified row, in the order of the rows (an own parameter stays one value). The
// statement writes each change to at most one row (the row's key is in its condition) and returns
// one row per change it did NOT write, whose first column is the change's position in the lists
// (from 1): no rows when everything was written. The first change not written is then told as
// modifySql's would be.
class UpdateSql {
public:
    QStringList modifySql;
    QStringList batchModifySql;
    QStringList insertSql;
    QStringList deleteSql;
    QStringList fetchRowSql;

    // A value for the parameter `name` in every row (names compare without regard to case).
    void setParam(const QString& name, const Value& value) { params_.insert(name.toUpper(), value); }
    const Value* param(const QString& name) const {
        const auto it = params_.constFind(name.toUpper());
        return it == params_.constEnd() ? nullptr : &it.value();
    }

private:
    QMap<QString, Value> params_;
};

// An SQL query dataset: statement lines, named parameters, open or execute.
class Query : public DataSet {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    explicit Query(const QString& databaseName, QObject* parent = nullptr);

    QStringList sql() const { return sql_; }
    // Every change of the text closes the query and reparses its parameters (values of names
    // that remain are kept).
    void setSql(const QStringList& lines);
    void setSqlText(const QString& text);
    void clearSql() { setSql({}); }
    void addSql(const QString& line);
    void insertSql(int index, const QString& line);
    void removeSql(int index);
    // Loads the statement of the catalog for the dialect of the query's database.
    void loadSql(const QString& statementName);
    // The catalog name of the statement, or the start of its text when it was built in code.
    QString statementName() const;

    Params& params() { return params_; }
    const Params& params() const { return params_; }
    Param& paramByName(const QString& name) { return params_.byName(name); }
    int paramCount() const { return params_.count(); }

    // A prepared query is one that runs again and again: on a connection that can, the server keeps
    // it parsed and planned for the next queries of the same text on that connection. Changing the
    // text unprepares it.
    bool prepared() const { return prepared_; }
    void prepare();
    void unprepare() { prepared_ = false; }

    void open() override;
    // Runs a statement that returns no rows.
    void execSQL();
    qint64 rowsAffected() const { return rowsAffected_; }

private:
    ResultSet runStatement(int firstRows = 0, std::unique_ptr<RowStream>* rest = nullptr);

    QStringList sql_;
    QString statementName_;
    ParsedSql parsed_;
    Params params_;
    bool prepared_ = false;
    qint64 rowsAffected_ = -1;
};

}  // namespace platform
