// The data set: its rows as read (the first packet with the open, the rest in packets from the
// event loop), the current row and the moves over it, bookmarks and locate, and the editing of
// a row (edit, insert, append, post, cancel, delete) with the state the screens follow. Its
// fields and parameters are in fields_params.cpp, the writing of cached changes in
// cached_updates.cpp, the Query that fills it in query.cpp.

#include "platform/db/dataset.h"

#include <QHash>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <limits>

#include "platform/db/database.h"
#include "platform/db/errors.h"

namespace platform {

namespace {

// The argument order matters: a is the row's value and b the key, so partialKey asks whether the
// field starts with the key. With both options set, "Smithson" matches the key "smith". Null and
// empty count as equal to each other and to nothing else, so an empty key finds only empty fields,
// even with partialKey, where startsWith would otherwise accept every text. The options have no
// effect when neither side is text.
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

// ---------------------------------------------------------------------------------------------
// DataSet

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet() {
    stopFetching();
    if (attachedTo_) attachedTo_->detach(this);
}

void DataSet::setDatabaseName(const QString& alias) {
    // The rows belong to the old alias, so an open dataset is closed before the name changes.
    // Setting even the same name closes it.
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
    // Cleared before close(), which would otherwise call detach() on a database that is being
    // destroyed. A notice from a database this dataset is not attached to is ignored.
    attachedTo_ = nullptr;
    close();
}

void DataSet::close() {
    if (!active()) return;
    stopFetching();
    // The handler still finds the fields, the rows read so far and an active state, but the stream
    // has already gone. Everything is emptied before the state changes, so a receiver of
    // stateChanged sees a closed dataset with no rows.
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
        // Names are compared case-folded because findField ignores case: two names differing only
        // in case would leave the second column out of its reach.
        QString folded = name.toCaseFolded();
        if (names.contains(folded)) {
            // The counter starts at 0 and belongs to the folded base name. With
            // upperCaseLowerNames, columns "id", "ID", "id" become "ID", "ID_1", "ID_2". A suffix
            // the server already used is passed over: "A", "A_1", "A" gives "A", "A_1", "A_2".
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
        // Ids go on counting from one opening to the next, as neither close() nor load() restarts
        // them. A bookmark kept from an earlier opening therefore matches no newly loaded row,
        // instead of landing on an unrelated one.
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
    // Replaces the stream held so far; a null one means the open already read everything, and no
    // timer is started.
    stream_ = std::move(rest);
    if (!stream_) return;
    if (!packetTimer_) {
        packetTimer_ = new QTimer(this);
        packetTimer_->setSingleShot(true);
        // A zero interval fires once the events already waiting have been handled. Being
        // single-shot, the timer must be started again after each packet, which fetchFromEventLoop
        // does only while rows are left.
        packetTimer_->setInterval(0);
        connect(packetTimer_, &QTimer::timeout, this, &DataSet::fetchFromEventLoop);
    }
    packetTimer_->start();
}

void DataSet::stopFetching() {
    // Makes repeated calls harmless: fetchFinished is emitted once for each stream, although
    // close(), the destructor and the last packet all come through here. The stream is released
    // before the signal, so receivers already see fetching() as false.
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
        // The error is caught by reference, so the statement name set here is still on it when the
        // bare throw passes it on.
        if (const auto* query = qobject_cast<const Query*>(this)) e.setStatement(query->statementName());
        close();  // as a failed open leaves it
        throw;
    } catch (...) {
        close();
        throw;
    }
    appendRows(std::move(rows));
    // The last rows are appended before the stream ends, so receivers of fetchFinished find the
    // result complete. If a receiver of the new rows closed the dataset, the stream is already
    // gone and this call does nothing.
    if (complete) stopFetching();
    return stream_ != nullptr;  // a receiver of the new rows may have closed the dataset
}

void DataSet::fetchFromEventLoop() {
    if (!stream_) return;
    std::optional<Error> failure;
    try {
        // An error closes the dataset inside fetchPacket, so the timer is not started again after
        // one. Exceptions must end in this method, since its caller is the event loop.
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
    // Ends when the result does, and also when a receiver of the appended rows closes the dataset.
    // Callers must therefore look at rows_ again afterwards, as last() does.
    while (stream_ && fetchPacket(std::numeric_limits<int>::max(), -1)) {
    }
}

void DataSet::appendRows(QVector<QVector<Value>>&& rows) {
    if (rows.isEmpty()) return;
    const int first = static_cast<int>(rows_.size());
    // Both bounds are inclusive row indexes: with 100 rows held and 50 arriving, first is 100 and
    // last is 149, which makes the new size last + 1 = 150.
    const int last = first + static_cast<int>(rows.size()) - 1;
    if (!controlsDisabled()) emit rowsAboutToBeAppended(first, last);
    rows_.reserve(last + 1);
    for (auto& values : rows) {
        Row r;
        r.values = std::move(values);
        r.id = nextId_++;
        rows_.append(std::move(r));
    }
    // Remembered before current_ is set, because currentChanged has to come after rowsAppended:
    // views must know the row before they are told it is the current one. When there was a current
    // row, a packet leaves it and the eof and bof flags alone.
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
    // During an edit or insert the buffer stands for the current row, so fields read back what was
    // just set while rows_ keeps the stored values until post(). Without a current row the result
    // is nullptr.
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
    // Views see the unposted values of the row being edited; the other rows come straight from
    // rows_.
    if ((state_ == DataSetState::Edit || state_ == DataSetState::Insert) && row == current_)
        return buffer_.values.at(column);
    return rows_.at(row).values.at(column);
}

Value DataSet::originalCell(int row, int column) const {
    const Row& r = rows_.at(row);
    // A filled original means the row was changed under cached updates, and it holds the values as
    // read. An inserted row never had any, hence NULL. For an untouched row the stored values are
    // still the ones read, even while the buffer holds an edit.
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
    // Posting comes first and may raise, for example from a before-post handler; the current row
    // then does not move and the edit stays open. Moving to the row already current neither
    // signals nor calls afterScroll, but the pending edit has been posted.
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
    // The rest must be read before the size is taken, or the move would stop at the last row that
    // happened to have arrived.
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
        // Only the flag changes; the current row stays on the last one. With 3 rows and current_
        // at 2, next() leaves 2 and sets eof, so a loop that runs until eof() handles the last row
        // once.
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
    // 0 stands for no row and cannot clash with a real one, because ids start at 1.
    if (current_ < 0 || current_ >= rows_.size()) return 0;
    return rows_.at(current_).id;
}

bool DataSet::bookmarkValid(Bookmark bookmark) const {
    for (const Row& r : rows_)
        if (r.id == bookmark) return true;
    return false;
}

void DataSet::gotoBookmark(Bookmark bookmark) {
    // The search goes by id because inserts and deletes shift row indexes. Only rows already read
    // are found: nothing is fetched here.
    for (int i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).id == bookmark) {
            setCurrentRow(i);
            return;
        }
    }
    throw Error(QStringLiteral("Record not found"));
}

bool DataSet::locate(const QString& fieldNames, const QVector<Value>& values, LocateOptions options) {
    // The search compares rows_ directly, so a pending edit has to be posted first or its new
    // values would be missed.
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
        // A text key for a non-text field is converted to the field's type once, before the
        // search. Otherwise sameValue would compare the two as texts, and the result would depend
        // on how the number or date is written.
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
    // Without a match the current row stays where it was, though a pending edit has been posted
    // and all rows have been read.
    return false;
}

void DataSet::checkBrowseMode() {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) post();
}

void DataSet::edit() {
    if (!active()) throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    if (!canModify()) throw Error(QStringLiteral("Cannot modify a read-only dataset"));
    // There is no row to copy into the buffer, so editing an empty dataset starts a new row
    // instead.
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
    // The new row takes the current row's place and pushes it down: with current_ at 3 the new row
    // is 3 and the former one becomes 4. It stands in rows_ from now on, so views count it, while
    // its values are gathered in buffer_ until post() copies them or cancel() removes the row.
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
    // The owner pointer is only compared, never followed, so using it while the owner is being
    // destroyed is fine. Passing this as context drops the connection when the dataset goes first.
    connect(owner, &QObject::destroyed, this, [this, owner] { removeUpdateRecordHooks(owner); });
}

void DataSet::removeUpdateRecordHooks(QObject* owner) {
    updateRecordHooks_.removeIf([owner](const auto& h) { return h.first == owner; });
}

void DataSet::post() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw Error(QStringLiteral("Dataset not in edit or insert mode"));
    // Iterating over a copy also lets a hook add or remove hooks without disturbing the loop.
    const auto hooks = updateRecordHooks_;  // a hook may post the dataset itself
    for (const auto& hook : hooks) hook.second();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;  // a hook posted it
    // Up to here nothing is stored: a hook or handler that raises leaves the buffer and the edit
    // state as they were, and the user can go on editing. The row reference is taken only
    // afterwards, as these callbacks may change rows_.
    if (beforePost) beforePost(*this);
    Row& r = rows_[current_];
    if (cachedUpdates_ && state_ == DataSetState::Edit) {
        // The values as read are saved at the first change only. A field read as 5, posted as 7
        // and then as 9 keeps 5 in original. An inserted row that is edited again stays Inserted,
        // with no original.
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
        // Removing the row leaves the index on the one that followed it, which after insert() is
        // the former current row. After append() nothing follows, so the index steps back to the
        // last row, or to -1 when none is left.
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
    // The new row was never posted, so dropping it is all a delete means here; it leaves no entry
    // in deleted_.
    if (state_ == DataSetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DataSetState::Edit) cancel();
    if (rows_.isEmpty()) throw Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    Row r = rows_.takeAt(current_);
    // An inserted row is unknown to the database, so no delete needs to be remembered for it. Any
    // other row moves to deleted_ with its values as read; those saved by an earlier change are
    // kept, not replaced by the changed ones. Without cached updates the row simply leaves memory.
    if (cachedUpdates_ && r.status != UpdateStatus::Inserted) {
        if (r.original.isEmpty()) r.original = r.values;
        r.status = UpdateStatus::Deleted;
        deleted_.append(std::move(r));
    }
    // The following row takes over the index. Deleting index 2 of 3 rows leaves 2 rows, so
    // current_ becomes 1; deleting the only row gives -1.
    if (current_ >= rows_.size()) current_ = rows_.size() - 1;
    eof_ = rows_.isEmpty();
    notifyLayout();
    notifyCurrent();
}

void DataSet::disableControls() {
    // Calls are counted, so nested disable and enable pairs work: signals resume only with the
    // outermost enableControls().
    ++disableCount_;
}

void DataSet::enableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0) {
        // Signals held back in the meantime are not replayed. These three make views read
        // everything afresh, the layout first so that the current row they are then given exists
        // for them.
        emit layoutReset();
        emit stateChanged();
        emit currentChanged(current_);
    }
}

void DataSet::setMinValue(const QString& fieldName, double minValue) {
    // The key is upper-cased here and in minValue(), so the field name's case does not matter.
    minValues_.insert(fieldName.toUpper(), minValue);
}

std::optional<double> DataSet::minValue(const QString& fieldName) const {
    const auto it = minValues_.constFind(fieldName.toUpper());
    if (it == minValues_.constEnd()) return std::nullopt;
    return it.value();
}

}  // namespace platform
