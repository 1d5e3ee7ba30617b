#include "platform/db/dataset.h"

#include <QHash>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <cmath>
#include <limits>

#include "platform/db/database.h"
#include "platform/db/errors.h"
#include "platform/db/statements.h"

namespace platform {

FieldType fieldTypeOfValue(const Value& v) {
    switch (v.type()) {
        case VarType::Boolean:
            return FieldType::Boolean;
        case VarType::SmallInt:
        case VarType::Byte:
            return FieldType::SmallInt;
        case VarType::Integer:
        case VarType::Word:
            return FieldType::Integer;
        case VarType::Int64:
        case VarType::LongWord:
            return FieldType::LargeInt;
        case VarType::Single:
        case VarType::Double:
            return FieldType::Float;
        case VarType::Currency:
            return FieldType::Currency;
        case VarType::String:
        case VarType::WideString:
            return FieldType::String;
        case VarType::Date:
            return FieldType::Date;
        case VarType::DateTime:
            return FieldType::DateTime;
        default:
            return FieldType::Unknown;
    }
}

namespace {

// A text for a number field, read with the workstation's conventions; a text that is no number, or
// no whole number for an integer field, is refused with a message naming it, never rounded.
Value numberFromText(const QString& text, FieldType type) {
    double d = 0;
    if (!FormatSettings::parseFloat(text, &d))
        throw Error::input(QStringLiteral("'%1' não é um valor numérico válido.").arg(text.trimmed()));
    if (!isIntegerType(type)) return Value::fromDouble(d);
    if (d != std::trunc(d))
        throw Error::input(QStringLiteral("'%1' não é um número inteiro válido.").arg(text.trimmed()));
    bool ok = false;
    const qint64 whole = FormatSettings::numberLocale().toLongLong(text.trimmed(), &ok);
    return Value::fromInt64(ok ? whole : static_cast<qint64>(d));
}

// Converts a value to the storage kind of a field or parameter type. A text typed into a field
// (typed) that the type cannot take is refused with a message in the user's words.
Value convertTo(const Value& value, FieldType type, const QString& what, bool typed = false) {
    if (value.isNullOrEmpty()) return Value::null();
    if (isTextType(type) || type == FieldType::Unknown || type == FieldType::Blob) {
        return value.type() == VarType::WideString ? value : Value::fromString(value.toString());
    }
    if (value.isText() && value.toString().trimmed().isEmpty()) return Value::null();
    const bool typedText = typed && value.isText();
    Value v = value;
    if (typedText && (isIntegerType(type) || isFloatType(type))) v = numberFromText(value.toString(), type);
    try {
        switch (type) {
            case FieldType::SmallInt: {
                const qint32 i = v.toInt();
                if (i < -32768 || i > 32767) throw Error(QString());
                return Value::fromSmallInt(static_cast<qint16>(i));
            }
            case FieldType::Integer:
            case FieldType::Word:
            case FieldType::AutoInc:
                return Value::fromInt(v.toInt());
            case FieldType::LargeInt:
                return Value::fromInt64(v.toInt64());
            case FieldType::Float:
            case FieldType::BCD:
            case FieldType::FMTBcd:
                return Value::fromDouble(v.toDouble());
            case FieldType::Currency:
                return Value::fromCurrency(v.toDouble());
            case FieldType::Boolean:
                return Value::fromBool(v.toBool());
            case FieldType::Date:
                return Value::fromDate(v.toDateTime());
            case FieldType::Time:
            case FieldType::DateTime:
            case FieldType::TimeStamp:
                return Value::fromDateTime(v.toDateTime());
            default:
                return v;
        }
    } catch (const Error&) {
        if (typedText && (isIntegerType(type) || isFloatType(type)))
            throw Error::input(
                QStringLiteral("'%1' está fora da faixa permitida.").arg(value.toString().trimmed()));
        if (typedText && isDateType(type))
            throw Error::input(QStringLiteral("'%1' não é uma data válida.").arg(value.toString().trimmed()));
        throw Error(QStringLiteral("'%1' is not a valid %2 value for %3")
                        .arg(value.toString(), fieldTypeName(type), what));
    }
}

bool sameValue(const Value& a, const Value& b, const LocateOptions& options) {
    if (a.isNullOrEmpty() || b.isNullOrEmpty()) return a.isNullOrEmpty() && b.isNullOrEmpty();
    if (a.isText() || b.isText()) {
        const QString x = a.toString();
        const QString y = b.toString();
        const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return options.partialKey ? x.startsWith(y, cs) : x.compare(y, cs) == 0;
    }
    return a == b;
}

}  // namespace

Value convertForField(const Value& v, FieldType type, const QString& fieldName) {
    return convertTo(v, type, QStringLiteral("field '%1'").arg(fieldName), true);
}

// ---------------------------------------------------------------------------------------------
// Param, Params

void Param::setValue(const Value& value) {
    list_.clear();
    isList_ = false;
    if (type_ == FieldType::Unknown) {
        type_ = fieldTypeOfValue(value);
        value_ = value;
    } else {
        value_ = convertTo(value, type_, QStringLiteral("parameter '%1'").arg(name_));
    }
}

void Param::setAsString(const QString& v) {
    assign(FieldType::String, Value::fromString(v));
}
void Param::setAsInteger(qint32 v) {
    assign(FieldType::Integer, Value::fromInt(v));
}
void Param::setAsSmallInt(qint16 v) {
    assign(FieldType::SmallInt, Value::fromSmallInt(v));
}
void Param::setAsLargeInt(qint64 v) {
    assign(FieldType::LargeInt, Value::fromInt64(v));
}
void Param::setAsFloat(double v) {
    assign(FieldType::Float, Value::fromDouble(v));
}
void Param::setAsCurrency(double v) {
    assign(FieldType::Currency, Value::fromCurrency(v));
}
void Param::setAsBoolean(bool v) {
    assign(FieldType::Boolean, Value::fromBool(v));
}
void Param::setAsDate(TDateTime v) {
    assign(FieldType::Date, Value::fromDate(v));
}
void Param::setAsDateTime(TDateTime v) {
    assign(FieldType::DateTime, Value::fromDateTime(v));
}

Param* Params::find(const QString& name) {
    for (Param& p : list_)
        if (p.name().compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

const Param* Params::find(const QString& name) const {
    return const_cast<Params*>(this)->find(name);
}

Param& Params::byName(const QString& name) {
    Param* p = find(name);
    if (!p) throw Error(QStringLiteral("Parameter '%1' not found").arg(name));
    return *p;
}

void Params::rebuild(const QStringList& names) {
    QVector<Param> next;
    next.reserve(names.size());
    for (const QString& n : names) {
        const Param* old = find(n);
        next.append(old ? *old : Param(n));
    }
    list_ = std::move(next);
}

Param& Params::add(const QString& name) {
    if (Param* p = find(name)) return *p;
    list_.append(Param(name));
    return list_.last();
}

// ---------------------------------------------------------------------------------------------
// Field

Value Field::value() const {
    const auto* row = owner_->currentRecord();
    if (!row) return Value::null();
    return row->values.at(index_);
}

Value Field::oldValue() const {
    const auto* row = owner_->currentRecord();
    if (!row || owner_->currentRow() < 0) return Value::null();
    return owner_->originalCell(owner_->currentRow(), index_);
}

namespace {

// Decimal places written in a number text (trailing zeros do not count).
int decimalsWritten(const QString& text) {
    const QString t = text.trimmed();
    const int point = t.lastIndexOf(FormatSettings::decimalSeparator());
    if (point < 0) return 0;
    int digits = 0;
    for (int i = point + 1; i < t.size(); ++i)
        if (t.at(i).isDigit()) digits = t.at(i) == QLatin1Char('0') ? digits : i - point;
    return digits;
}

}  // namespace

void Field::setValue(const Value& v) {
    if (readOnly_) throw Error(QStringLiteral("Field '%1' cannot be modified").arg(name_));
    const Value converted = convertForField(v, type_, name_);
    if (!converted.isNullOrEmpty() && (isIntegerType(type_) || isFloatType(type_))) {
        const double d = converted.toDouble();
        const QString shown = v.isText() ? v.toString().trimmed() : FormatSettings::formatFloat(d);
        if (!std::isfinite(d))
            throw Error::input(QStringLiteral("'%1' não é um valor numérico válido.").arg(shown));
        // A column that keeps fewer decimals would round what was typed.
        if (v.isText() && scale_ >= 0 && decimalsWritten(shown) > scale_)
            throw Error::input(scale_ == 0
                                   ? QStringLiteral("'%1' não é um número inteiro válido.").arg(shown)
                                   : QStringLiteral("'%1' tem mais casas decimais do que o permitido (%2).")
                                         .arg(shown)
                                         .arg(scale_));
        if (const std::optional<double> min = owner_->minValue(name_); min && d < *min)
            throw Error::input(QStringLiteral("'%1' não é permitido: o valor mínimo é %2.")
                                   .arg(shown, FormatSettings::formatFloat(*min)));
    }
    owner_->bufferValue(index_) = converted;
    owner_->notifyRow(owner_->currentRow());
}

void Field::setAsString(const QString& v) {
    setValue(Value::fromString(v));
}

// ---------------------------------------------------------------------------------------------
// DataSet

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet() {
    stopFetching();
    if (attachedTo_) attachedTo_->detach(this);
}

void DataSet::setDatabaseName(const QString& alias) {
    if (active()) close();
    databaseName_ = alias;
}

Database& DataSet::database() const {
    // A dataset finds its connection among the aliases of its own thread and is used from there:
    // used from another thread it would silently run on that thread's connection.
    if (QThread::currentThread() != thread())
        throw Error(QStringLiteral("Dataset '%1' of database '%2' belongs to %3 and cannot be used from %4")
                        .arg(objectName(), databaseName_, describeThread(thread()),
                             describeThread(QThread::currentThread())));
    return Database::byName(databaseName_);
}

void DataSet::databaseGone(Database* db) {
    if (attachedTo_ != db) return;
    attachedTo_ = nullptr;
    close();
}

void DataSet::close() {
    if (!active()) return;
    stopFetching();
    if (beforeClose) beforeClose(*this);
    fields_.clear();
    rows_.clear();
    deleted_.clear();
    buffer_ = Row();
    current_ = -1;
    eof_ = bof_ = true;
    internalClose();
    if (attachedTo_) {
        attachedTo_->detach(this);
        attachedTo_ = nullptr;
    }
    setState(DataSetState::Inactive);
    notifyLayout();
}

void DataSet::load(const QVector<ColumnInfo>& columns, QVector<QVector<Value>>&& rows,
                   bool upperCaseLowerNames) {
    fields_.clear();
    // Names already given, without case: a repeated name takes the first of "_1", "_2", ... not
    // given yet. As names are only added, that first free suffix never goes back: the search for a
    // name starts where its last one ended (an export layout repeats one name many times).
    QSet<QString> names;
    names.reserve(columns.size());
    QHash<QString, int> nextSuffix;
    for (int i = 0; i < columns.size(); ++i) {
        QString name = columns.at(i).name;
        if (upperCaseLowerNames) {
            // a name all in lower case (as the server folds an unquoted one) is shown in upper case
            bool lower = false, upper = false;
            for (const QChar c : std::as_const(name)) {
                lower = lower || c.isLower();
                upper = upper || c.isUpper() || c.isTitleCase();
            }
            if (lower && !upper) name = name.toUpper();
        }
        QString folded = name.toCaseFolded();
        if (names.contains(folded)) {
            int& k = nextSuffix[folded];
            QString candidate;
            do candidate = name + QLatin1Char('_') + QString::number(++k);
            while (names.contains(candidate.toCaseFolded()));
            name = candidate;
            folded = name.toCaseFolded();
        }
        names.insert(folded);
        fields_.push_back(std::make_unique<Field>(this, i, name, columns.at(i).type, columns.at(i).size,
                                                  columns.at(i).name, columns.at(i).scale));
    }
    rows_.clear();
    rows_.reserve(rows.size());
    for (auto& values : rows) {
        Row r;
        r.values = std::move(values);
        r.id = nextId_++;
        rows_.append(std::move(r));
    }
    deleted_.clear();
    current_ = rows_.isEmpty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.isEmpty();
    Database* db = &database();
    db->attach(this);
    attachedTo_ = db;
    setState(DataSetState::Browse);
    notifyLayout();
    notifyCurrent();
}

namespace {
// A packet read from the event loop: at most this many rows, and no longer than this waiting for
// the server, so that the window keeps answering between packets.
constexpr int kPacketRows = 2000;
constexpr int kPacketWaitMs = 25;
}  // namespace

void DataSet::startFetching(std::unique_ptr<RowStream> rest) {
    stream_ = std::move(rest);
    if (!stream_) return;
    if (!packetTimer_) {
        packetTimer_ = new QTimer(this);
        packetTimer_->setSingleShot(true);
        packetTimer_->setInterval(0);
        connect(packetTimer_, &QTimer::timeout, this, &DataSet::fetchFromEventLoop);
    }
    packetTimer_->start();
}

void DataSet::stopFetching() {
    if (!stream_) return;
    if (packetTimer_) packetTimer_->stop();
    stream_.reset();  // a result not read to its end is stopped on the server
    emit fetchFinished();
}

bool DataSet::fetchPacket(int maxRows, int waitMs) {
    QVector<QVector<Value>> rows;
    bool complete = false;
    try {
        complete = stream_->fetch(rows, maxRows, waitMs);
    } catch (Error& e) {
        if (const auto* query = qobject_cast<const Query*>(this)) e.setStatement(query->statementName());
        close();  // as a failed open leaves it
        throw;
    } catch (...) {
        close();
        throw;
    }
    appendRows(std::move(rows));
    if (complete) stopFetching();
    return stream_ != nullptr;  // a receiver of the new rows may have closed the dataset
}

void DataSet::fetchFromEventLoop() {
    if (!stream_) return;
    std::optional<Error> failure;
    try {
        if (fetchPacket(kPacketRows, kPacketWaitMs)) packetTimer_->start();
        return;
    } catch (const Error& e) {
        failure = e;
    } catch (const std::exception& e) {
        failure = Error(QString::fromLocal8Bit(e.what()));
    }
    // Nobody called for these rows: the error goes to whoever shows the dataset's errors.
    try {
        if (onFetchError) {
            onFetchError(*this, *failure);
            return;
        }
    } catch (...) {
    }
    qWarning().noquote() << objectName() << failure->message();
}

void DataSet::fetchAll() {
    while (stream_ && fetchPacket(std::numeric_limits<int>::max(), -1)) {
    }
}

void DataSet::appendRows(QVector<QVector<Value>>&& rows) {
    if (rows.isEmpty()) return;
    const int first = static_cast<int>(rows_.size());
    const int last = first + static_cast<int>(rows.size()) - 1;
    if (!controlsDisabled()) emit rowsAboutToBeAppended(first, last);
    rows_.reserve(last + 1);
    for (auto& values : rows) {
        Row r;
        r.values = std::move(values);
        r.id = nextId_++;
        rows_.append(std::move(r));
    }
    const bool wasEmpty = current_ < 0;
    if (wasEmpty) {
        current_ = 0;
        bof_ = true;
        eof_ = false;
    }
    if (!controlsDisabled()) emit rowsAppended(first, last);
    if (wasEmpty) notifyCurrent();
}

void DataSet::setState(DataSetState state) {
    if (state_ == state) return;
    state_ = state;
    if (!controlsDisabled()) emit stateChanged();
}

Field* DataSet::findField(const QString& name) const {
    for (const auto& f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

Field& DataSet::fieldByName(const QString& name) const {
    Field* f = findField(name);
    if (!f) throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return *f;
}

const DataSet::Row* DataSet::currentRecord() const {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return &buffer_;
    if (current_ < 0 || current_ >= rows_.size()) return nullptr;
    return &rows_.at(current_);
}

Value& DataSet::bufferValue(int column) {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    return buffer_.values[column];
}

const Value& DataSet::cell(int row, int column) const {
    if ((state_ == DataSetState::Edit || state_ == DataSetState::Insert) && row == current_)
        return buffer_.values.at(column);
    return rows_.at(row).values.at(column);
}

Value DataSet::originalCell(int row, int column) const {
    const Row& r = rows_.at(row);
    if (!r.original.isEmpty()) return r.original.at(column);
    if (r.status == UpdateStatus::Inserted) return Value::null();
    return r.values.at(column);
}

void DataSet::notifyLayout() {
    if (!controlsDisabled()) emit layoutReset();
}

void DataSet::notifyRow(int row) {
    if (!controlsDisabled() && row >= 0) emit rowChanged(row);
}

void DataSet::notifyCurrent() {
    if (!controlsDisabled()) emit currentChanged(current_);
}

void DataSet::moveTo(int row) {
    checkBrowseMode();
    if (row == current_) return;
    current_ = row;
    notifyCurrent();
    if (afterScroll) afterScroll(*this);
}

void DataSet::first() {
    if (!active()) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    checkBrowseMode();
    if (!rows_.isEmpty()) moveTo(0);
    bof_ = true;
    eof_ = rows_.isEmpty();
}

void DataSet::last() {
    if (!active()) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    checkBrowseMode();
    fetchAll();
    if (!rows_.isEmpty()) moveTo(rows_.size() - 1);
    eof_ = true;
    bof_ = rows_.isEmpty();
}

void DataSet::next() {
    if (!active()) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    checkBrowseMode();
    // Past the rows read so far, the next packet decides.
    while (current_ + 1 >= rows_.size() && stream_ && fetchPacket(kPacketRows, -1)) {
    }
    if (current_ + 1 < rows_.size()) {
        moveTo(current_ + 1);
        bof_ = eof_ = false;
    } else {
        eof_ = true;
    }
}

void DataSet::prior() {
    if (!active()) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    checkBrowseMode();
    if (current_ > 0) {
        moveTo(current_ - 1);
        bof_ = eof_ = false;
    } else {
        bof_ = true;
    }
}

void DataSet::moveBy(int distance) {
    if (rows_.isEmpty()) return;
    const int target = std::clamp(current_ + distance, 0, static_cast<int>(rows_.size()) - 1);
    setCurrentRow(target);
    if (current_ + distance >= rows_.size()) eof_ = true;
    if (current_ + distance < 0) bof_ = true;
}

void DataSet::setCurrentRow(int row) {
    if (!active()) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (row < 0 || row >= rows_.size()) throw Error(QStringLiteral("Row %1 out of range").arg(row));
    moveTo(row);
    bof_ = eof_ = false;
}

DataSet::Bookmark DataSet::bookmark() const {
    if (current_ < 0 || current_ >= rows_.size()) return 0;
    return rows_.at(current_).id;
}

bool DataSet::bookmarkValid(Bookmark bookmark) const {
    for (const Row& r : rows_)
        if (r.id == bookmark) return true;
    return false;
}

void DataSet::gotoBookmark(Bookmark bookmark) {
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).id == bookmark) {
            setCurrentRow(i);
            return;
        }
    }
    throw Error(QStringLiteral("Record not found"));
}

bool DataSet::locate(const QString& fieldNames, const QVector<Value>& values, LocateOptions options) {
    checkBrowseMode();
    fetchAll();
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw Error(QStringLiteral("Locate: %1 fields but %2 values").arg(names.size()).arg(values.size()));
    QVector<int> columns;
    QVector<Value> keys;
    for (int i = 0; i < names.size(); ++i) {
        const Field& f = fieldByName(names.at(i).trimmed());
        columns << f.index();
        keys << (values.at(i).isText() && !isTextType(f.dataType())
                     ? convertForField(values.at(i), f.dataType(), f.fieldName())
                     : values.at(i));
    }
    for (int r = 0; r < rows_.size(); ++r) {
        bool match = true;
        for (int k = 0; k < columns.size() && match; ++k)
            match = sameValue(rows_.at(r).values.at(columns.at(k)), keys.at(k), options);
        if (match) {
            setCurrentRow(r);
            return true;
        }
    }
    return false;
}

void DataSet::checkBrowseMode() {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) post();
}

void DataSet::edit() {
    if (!active()) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    if (!canModify()) throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    if (rows_.isEmpty()) {
        insert();
        return;
    }
    buffer_ = rows_.at(current_);
    setState(DataSetState::Edit);
}

void DataSet::insert() {
    if (!active()) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (!canModify()) throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    checkBrowseMode();
    Row r;
    r.values = QVector<Value>(fieldCount(), Value::null());
    r.status = UpdateStatus::Inserted;
    r.id = nextId_++;
    const int at = current_ < 0 ? 0 : current_;
    rows_.insert(at, r);
    current_ = at;
    buffer_ = r;
    setState(DataSetState::Insert);
    notifyLayout();
    notifyCurrent();
}

void DataSet::append() {
    if (!active()) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (!canModify()) throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    checkBrowseMode();
    Row r;
    r.values = QVector<Value>(fieldCount(), Value::null());
    r.status = UpdateStatus::Inserted;
    r.id = nextId_++;
    rows_.append(r);
    current_ = rows_.size() - 1;
    buffer_ = r;
    setState(DataSetState::Insert);
    notifyLayout();
    notifyCurrent();
}

void DataSet::addUpdateRecordHook(QObject* owner, std::function<void()> hook) {
    updateRecordHooks_.append({owner, std::move(hook)});
    connect(owner, &QObject::destroyed, this, [this, owner] { removeUpdateRecordHooks(owner); });
}

void DataSet::removeUpdateRecordHooks(QObject* owner) {
    updateRecordHooks_.removeIf([owner](const auto& h) { return h.first == owner; });
}

void DataSet::post() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    const auto hooks = updateRecordHooks_;  // a hook may post the dataset itself
    for (const auto& hook : hooks) hook.second();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;  // a hook posted it
    if (beforePost) beforePost(*this);
    Row& r = rows_[current_];
    if (cachedUpdates_ && state_ == DataSetState::Edit) {
        if (r.status == UpdateStatus::Unmodified) {
            r.original = r.values;
            r.status = UpdateStatus::Modified;
        }
    }
    r.values = buffer_.values;
    buffer_ = Row();
    setState(DataSetState::Browse);
    notifyRow(current_);
    if (afterPost) afterPost(*this);
}

void DataSet::cancel() {
    if (state_ == DataSetState::Edit) {
        buffer_ = Row();
        setState(DataSetState::Browse);
        notifyRow(current_);
    } else if (state_ == DataSetState::Insert) {
        rows_.removeAt(current_);
        if (current_ >= rows_.size()) current_ = rows_.size() - 1;
        buffer_ = Row();
        setState(DataSetState::Browse);
        eof_ = bof_ = rows_.isEmpty();
        notifyLayout();
        notifyCurrent();
    }
}

void DataSet::deleteRecord() {
    if (!active()) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (!canModify()) throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DataSetState::Edit) cancel();
    if (rows_.isEmpty()) throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    Row r = rows_.takeAt(current_);
    if (cachedUpdates_ && r.status != UpdateStatus::Inserted) {
        if (r.original.isEmpty()) r.original = r.values;
        r.status = UpdateStatus::Deleted;
        deleted_.append(std::move(r));
    }
    if (current_ >= rows_.size()) current_ = rows_.size() - 1;
    eof_ = rows_.isEmpty();
    notifyLayout();
    notifyCurrent();
}

void DataSet::setCachedUpdates(bool on) {
    if (cachedUpdates_ == on) return;
    if (!on && updatesPending()) cancelUpdates();
    cachedUpdates_ = on;
}

bool DataSet::updatesPending() const {
    if (!deleted_.isEmpty()) return true;
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return true;
    for (const Row& r : rows_)
        if (r.status != UpdateStatus::Unmodified) return true;
    return false;
}

UpdateStatus DataSet::updateStatus() const {
    if (current_ < 0 || current_ >= rows_.size()) return UpdateStatus::Unmodified;
    return rows_.at(current_).status;
}

const Field* DataSet::updateField(const QString& param, bool* old) const {
    *old = false;
    if (const Field* f = findField(param)) return f;
    if (updateObject_ && updateObject_->param(param)) return nullptr;
    if (param.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive)) {
        if (const Field* f = findField(param.mid(4))) {
            *old = true;
            return f;
        }
    }
    return &fieldByName(param);  // raises for a name that is neither
}

namespace {

FieldType updateParamType(const Field& f) {
    return f.dataType() == FieldType::Unknown ? FieldType::String : f.dataType();
}

void bindOwn(Param& p, const Value& own) {
    p.setDataType(own.isNullOrEmpty() ? FieldType::String : fieldTypeOfValue(own));
    p.setValue(own.isNullOrEmpty() ? Value::null() : own);
}

}  // namespace

void DataSet::bindUpdateParams(Query& q,
                               const std::function<void(Param&, const Field&, bool)>& bindField) const {
    // A field's new value, ":OLD_" its value as read, and a name that is no field from the update
    // object's own parameters.
    for (int i = 0; i < q.paramCount(); ++i) {
        Param& p = q.params()[i];
        bool old = false;
        if (const Field* f = updateField(p.name(), &old))
            bindField(p, *f, old);
        else
            bindOwn(p, *updateObject_->param(p.name()));
    }
}

Value DataSet::updateValue(const Row& row, int column, bool old) {
    const Value& v = old && !row.original.isEmpty() ? row.original.at(column) : row.values.at(column);
    return v.isNullOrEmpty() ? Value::null() : v;
}

void DataSet::bindRow(Query& q, const Row& row) const {
    bindUpdateParams(q, [&row](Param& p, const Field& f, bool old) {
        p.setDataType(updateParamType(f));
        p.setValue(updateValue(row, f.index(), old));
    });
}

void DataSet::refuseRow(const QStringList& sql, const Query& bound, const Row& row, qint64 rowsChanged) {
    if (!updateObject_->fetchRowSql.isEmpty()) {
        Query fetch(databaseName_);
        fetch.setSql(updateObject_->fetchRowSql);
        bindRow(fetch, row);
        fetch.open();
        RecordChanged e(fetch.isEmpty());
        describeFailure(e, sql, bound, rowsChanged);
        throw e;
    }
    Error e(QStringLiteral("Update failed"));
    describeFailure(e, sql, bound, rowsChanged);
    throw e;
}

void DataSet::describeFailure(Error& e, const QStringList& sql, const Query& bound, qint64 rowsChanged) {
    QStringList key;
    for (int i = 0; i < bound.paramCount(); ++i) {
        const Param& p = bound.params()[i];
        if (p.name().startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive) && !p.isList())
            key << p.name().mid(4) + QLatin1Char('=') + p.value().toString();
    }
    e.setStatement(sql.join(QLatin1Char(' ')).simplified());
    e.setContext(QStringLiteral("Row: ") + key.join(QStringLiteral(", ")) +
                 (rowsChanged >= 0 ? QStringLiteral(" (rows changed: %1)").arg(rowsChanged) : QString()));
}

void DataSet::executeUpdate(const QStringList& sql, const Row& row, bool changesAStoredRow) {
    Query q(databaseName_);
    q.setSql(sql);
    bindRow(q, row);
    q.prepare();  // the same statement writes every change of this data set
    try {
        q.execSQL();
    } catch (Error& e) {
        describeFailure(e, sql, q, -1);
        throw;
    }
    if (q.rowsAffected() == 0 && changesAStoredRow) refuseRow(sql, q, row, 0);
    if (q.rowsAffected() != 1) {
        Error e(QStringLiteral("Update failed"));
        describeFailure(e, sql, q, q.rowsAffected());
        throw e;
    }
}

void DataSet::executeBatchUpdate(const QVector<const Row*>& rows) {
    const QStringList& sql = updateObject_->batchModifySql;
    Query q(databaseName_);
    q.setSql(sql);
    bindUpdateParams(q, [&rows](Param& p, const Field& f, bool old) {
        QVector<Value> values;
        values.reserve(rows.size());
        for (const Row* r : rows) values.append(updateValue(*r, f.index(), old));
        p.setList(updateParamType(f), std::move(values));
    });
    q.prepare();
    try {
        q.open();
    } catch (Error& e) {
        e.setStatement(sql.join(QLatin1Char(' ')).simplified());
        e.setContext(QStringLiteral("Rows: %1").arg(rows.size()));
        throw;
    }
    // The changes not written: their rows have moved on (or are gone); the first one is told.
    int first = -1;
    for (int r = 0; r < q.recordCount(); ++r) {
        const int position = q.cell(r, 0).toInt();
        if (position < 1 || position > rows.size())
            throw Error(QStringLiteral("Update failed: the statement returned the position %1 of %2 rows")
                            .arg(position)
                            .arg(rows.size()));
        if (first < 0 || position - 1 < first) first = position - 1;
    }
    if (first < 0) return;
    // told as the statement of that row alone would tell it
    Query row(databaseName_);
    row.setSql(updateObject_->modifySql.isEmpty() ? sql : updateObject_->modifySql);
    bindRow(row, *rows.at(first));
    refuseRow(sql, row, *rows.at(first), 0);
}

void DataSet::applyUpdates() {
    checkBrowseMode();
    if (!updatesPending()) return;
    if (!updateObject_) throw Error(QStringLiteral("Cannot apply updates: the dataset has no update object"));
    // A change without a statement to write it is never dropped: nothing is written and the change
    // stays in the cache.
    auto missing = [this](const char* change, const char* statement) {
        return Error(QStringLiteral("Cannot apply updates of %1: a %2 row has no %3 statement to write it")
                         .arg(objectName().isEmpty() ? QStringLiteral("the dataset") : objectName(),
                              QLatin1String(change), QLatin1String(statement)));
    };
    const bool batch = !updateObject_->batchModifySql.isEmpty() && database().dialect().bindsLists();
    for (const Row& r : rows_) {
        if (r.status == UpdateStatus::Modified && !batch && updateObject_->modifySql.isEmpty())
            throw missing("modified", "modify");
        if (r.status == UpdateStatus::Inserted && updateObject_->insertSql.isEmpty())
            throw missing("inserted", "insert");
    }
    if (!deleted_.isEmpty() && updateObject_->deleteSql.isEmpty()) throw missing("deleted", "delete");
    QVector<const Row*> modified;
    for (const Row& r : rows_) {
        if (r.status == UpdateStatus::Modified && batch)
            modified.append(&r);
        else if (r.status == UpdateStatus::Modified)
            executeUpdate(updateObject_->modifySql, r, true);
        else if (r.status == UpdateStatus::Inserted)
            executeUpdate(updateObject_->insertSql, r, false);
    }
    if (!modified.isEmpty()) executeBatchUpdate(modified);
    for (const Row& r : deleted_) executeUpdate(updateObject_->deleteSql, r, true);
}

void DataSet::commitUpdates() {
    checkBrowseMode();
    for (Row& r : rows_) {
        r.status = UpdateStatus::Unmodified;
        r.original.clear();
    }
    deleted_.clear();
}

void DataSet::cancelUpdates() {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) cancel();
    QVector<Row> kept;
    kept.reserve(rows_.size() + deleted_.size());
    for (Row& r : rows_) {
        if (r.status == UpdateStatus::Inserted) continue;
        if (r.status == UpdateStatus::Modified) r.values = r.original;
        r.status = UpdateStatus::Unmodified;
        r.original.clear();
        kept.append(std::move(r));
    }
    for (Row& r : deleted_) {
        r.values = r.original;
        r.status = UpdateStatus::Unmodified;
        r.original.clear();
        kept.append(std::move(r));
    }
    deleted_.clear();
    rows_ = std::move(kept);
    if (current_ >= rows_.size()) current_ = rows_.size() - 1;
    if (current_ < 0 && !rows_.isEmpty()) current_ = 0;
    notifyLayout();
    notifyCurrent();
}

void DataSet::disableControls() {
    ++disableCount_;
}

void DataSet::enableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0) {
        emit layoutReset();
        emit stateChanged();
        emit currentChanged(current_);
    }
}

void DataSet::setMinValue(const QString& fieldName, double minValue) {
    minValues_.insert(fieldName.toUpper(), minValue);
}

std::optional<double> DataSet::minValue(const QString& fieldName) const {
    const auto it = minValues_.constFind(fieldName.toUpper());
    if (it == minValues_.constEnd()) return std::nullopt;
    return it.value();
}

// ---------------------------------------------------------------------------------------------
// Query

Query::Query(QObject* parent) : DataSet(parent) {}

Query::Query(const QString& databaseName, QObject* parent) : DataSet(parent) {
    setDatabaseName(databaseName);
}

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
    lines.insert(std::clamp(index, 0, static_cast<int>(lines.size())), line);
    setSql(lines);
}

void Query::removeSql(int index) {
    QStringList lines = sql_;
    if (index >= 0 && index < lines.size()) lines.removeAt(index);
    setSql(lines);
}

void Query::loadSql(const QString& statementName) {
    setSql(Statements::lines(database().dialect(), statementName));
    statementName_ = statementName;
}

void Query::prepare() {
    if (sql_.join(QString()).trimmed().isEmpty()) throw Error(QStringLiteral("No SQL statement available"));
    database().engine();  // raises when the alias is unknown or not connected
    prepared_ = true;
}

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
        if (rest && firstRows > 0) return db.engine().executeFirstRows(parsed_, bound, firstRows, *rest);
        if (prepared_) return db.engine().executePrepared(parsed_, bound);
        return db.engine().execute(parsed_, bound);
    } catch (Error& e) {
        e.setStatement(statementName());
        throw;
    }
}

QString Query::statementName() const {
    if (!statementName_.isEmpty()) return statementName_;
    const QString text = sql_.join(QLatin1Char(' ')).simplified();
    return text.size() > 120 ? text.left(117) + QStringLiteral("...") : text;
}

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
