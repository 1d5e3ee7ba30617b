/*
 * Shows the rows of a DataSet in Qt item views as a table whose columns are bound to fields by
 * name, and carries edits back to it. The dataset's signals drive the model: a new layout ends in
 * reload(), a changed row in dataSetRowChanged(), and appended rows in a row insertion. The view
 * sees rows_, a cached count that changes only between Qt's begin and end calls, while cell values
 * are read from the dataset on demand. Edits enter at setData(), which checks the cell and runs
 * writeCell() or writeCheck() inside guarded(); both make the row current before writing.
 */
#include "platform/ui/dataset_model.h"

#include <QScopedValueRollback>
#include <QtDebug>

#include "platform/db/errors.h"
#include "platform/ui/guard.h"

namespace platform::ui {

DataSetTableModel::DataSetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

DataSetTableModel::DataSetTableModel(DataSet* dataSet, const QVector<ColumnBinding>& columns, QObject* parent)
    : QAbstractTableModel(parent) {
    // The columns are in place before setDataSet() runs, so its single reset resolves them
    // together with the rows.
    columns_ = columns;
    fieldIndex_ = QVector<int>(columns_.size(), -1);
    setDataSet(dataSet);
}

DataSetTableModel::~DataSetTableModel() = default;

void DataSetTableModel::setDataSet(DataSet* dataSet) {
    // Setting the same dataset again must not connect its signals twice. A null dataset has no
    // connections, so it always goes through the reset.
    if (dataSet_ == dataSet && !connections_.isEmpty()) return;
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    beginResetModel();
    dataSet_ = dataSet;
    if (dataSet) {
        connections_ << connect(dataSet, &DataSet::layoutReset, this, &DataSetTableModel::reload);
        connections_ << connect(dataSet, &DataSet::rowChanged, this, &DataSetTableModel::dataSetRowChanged);
        // Rows read in packets come as insertions at the end: the view keeps its place.
        connections_ << connect(dataSet, &DataSet::rowsAboutToBeAppended, this, [this](int first, int last) {
            // An insertion is announced only if it starts where the model's own count ends: with
            // rows_ at 200, rows 200 to 399 qualify and leave rows_ at 400. If the counts
            // disagree, nothing is begun here and rowsAppended reloads everything.
            appending_ = first == rows_;
            if (appending_) beginInsertRows(QModelIndex(), first, last);
        });
        connections_ << connect(dataSet, &DataSet::rowsAppended, this, [this](int, int last) {
            if (!appending_) {
                reload();
                return;
            }
            appending_ = false;
            // The count grows between the begin and end calls, because views ask for rowCount() as
            // soon as endInsertRows() signals them.
            rows_ = last + 1;
            endInsertRows();
        });
        // The dataset is already being destroyed here, so the model empties itself from its own
        // members and asks the dataset nothing.
        connections_ << connect(dataSet, &QObject::destroyed, this, [this] {
            beginResetModel();
            rows_ = 0;
            fieldIndex_.fill(-1);
            endResetModel();
        });
    }
    // A closed dataset shows as zero rows; the columns and their headers stay.
    rows_ = dataSet && dataSet->active() ? dataSet->recordCount() : 0;
    resolveFields();
    endResetModel();
}

void DataSetTableModel::reload() {
    beginResetModel();
    rows_ = dataSet_ && dataSet_->active() ? dataSet_->recordCount() : 0;
    resolveFields();
    endResetModel();
}

// Maps each column to the index of its field, keeping fieldIndex_ as long as columns_. A column
// without a field name, or whose field the dataset lacks, stays at -1 and shows empty cells; only
// the latter is listed in missing_.
void DataSetTableModel::resolveFields() {
    fieldIndex_ = QVector<int>(columns_.size(), -1);
    missing_.clear();
    if (!dataSet_ || !dataSet_->active()) return;
    for (int c = 0; c < columns_.size(); ++c) {
        const QString& name = columns_.at(c).fieldName;
        if (name.isEmpty()) continue;
        if (const Field* f = dataSet_->findField(name))
            fieldIndex_[c] = f->index();
        else if (!missing_.contains(name, Qt::CaseInsensitive))
            missing_ << name;
    }
    // Runs at every reload, so a list of missing fields equal to the last one is not logged again.
    // A closed dataset returns before warned_ is touched, so closing and reopening does not repeat
    // the warning either.
    if (!missing_.isEmpty() && missing_ != warned_)
        qWarning().noquote() << QStringLiteral("%1: no field %2 in the dataset; the column stays empty")
                                    .arg(dataSet_->objectName().isEmpty() ? QStringLiteral("grid")
                                                                          : dataSet_->objectName(),
                                         missing_.join(QStringLiteral(", ")));
    warned_ = missing_;
}

void DataSetTableModel::dataSetRowChanged(int row) {
    // A row the view has not been told about yet is ignored, since its index would be invalid.
    if (row < 0 || row >= rows_ || columns_.isEmpty()) return;
    emit dataChanged(index(row, 0), index(row, static_cast<int>(columns_.size()) - 1));
}

int DataSetTableModel::addColumn(const ColumnBinding& column) {
    const int at = static_cast<int>(columns_.size());
    beginInsertColumns(QModelIndex(), at, at);
    columns_.append(column);
    fieldIndex_.append(-1);
    // Resolves all columns anew, not just the added one, so missing_ stays complete.
    resolveFields();
    endInsertColumns();
    return at;
}

void DataSetTableModel::setColumns(const QVector<ColumnBinding>& columns) {
    beginResetModel();
    columns_ = columns;
    resolveFields();
    endResetModel();
}

// Replaces one column without a model reset, so the view keeps its selection and scroll position.
// Fields are looked up again only when the name changes by more than letter case.
void DataSetTableModel::setColumn(int index, const ColumnBinding& column) {
    if (index < 0 || index >= columns_.size()) return;
    const bool rebind = columns_.at(index).fieldName.compare(column.fieldName, Qt::CaseInsensitive) != 0;
    columns_[index] = column;
    if (rebind) resolveFields();
    emit headerDataChanged(Qt::Horizontal, index, index);
    if (rows_ > 0) emit dataChanged(this->index(0, index), this->index(rows_ - 1, index));
}

// Finds the first column bound to the field, ignoring case, or -1. An empty name matches the first
// column that has no field.
int DataSetTableModel::columnOfField(const QString& fieldName) const {
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_.at(c).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

void DataSetTableModel::setReadOnly(bool readOnly) {
    if (readOnly_ == readOnly) return;
    readOnly_ = readOnly;
    // The cells' values are the same, but their flags are not: the signal makes the view look at
    // them again.
    if (rows_ > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_ - 1, static_cast<int>(columns_.size()) - 1));
}

int DataSetTableModel::fieldIndex(int column) const {
    if (column < 0 || column >= fieldIndex_.size() || !dataSet_ || !dataSet_->active()) return -1;
    const int f = fieldIndex_.at(column);
    // An index resolved earlier can lie beyond the fields the dataset has now and then counts as
    // no field; -1 passes through unchanged.
    return f < dataSet_->fieldCount() ? f : -1;
}

QStringList DataSetTableModel::missingFields() const {
    return missing_;
}

bool DataSetTableModel::isCellEditable(int column) const {
    if (readOnly_ || column < 0 || column >= columns_.size()) return false;
    const ColumnBinding& b = columns_.at(column);
    if (b.readOnly || !dataSet_ || !dataSet_->active() || !dataSet_->canModify()) return false;
    // A text column with its own handler can be edited without a field, or over a read-only one,
    // because the handler decides what is written. A check box does not get this exception:
    // writeCheck() writes the field directly.
    if (b.editValueChanged && !b.checkBox) return true;
    const int f = fieldIndex(column);
    return f >= 0 && !dataSet_->fieldAt(f).readOnly();
}

const Value* DataSetTableModel::cellValue(int row, int column) const {
    // Both counts are tested because the dataset may already have fewer rows than rows_ until its
    // signal arrives.
    if (!dataSet_ || !dataSet_->active() || row < 0 || row >= rows_ || row >= dataSet_->recordCount())
        return nullptr;
    const int f = fieldIndex(column);
    if (f < 0) return nullptr;
    return &dataSet_->cell(row, f);
}

// Only a value equal to 1 is ticked: NULL, empty, 0 and 2 are not. A text that is no number counts
// as unticked too, so painting a cell does not raise an error.
bool DataSetTableModel::isTicked(const Value& value) {
    if (value.isNullOrEmpty()) return false;
    try {
        return value.toDouble() == 1;
    } catch (const Error&) {
        return false;
    }
}

int DataSetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= columns_.size()) return {};
    const ColumnBinding& b = columns_.at(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: {
            // A check box column gives no text, otherwise the view would draw the number beside
            // the box.
            if (b.checkBox) return {};
            const Value* v = cellValue(index.row(), index.column());
            return v ? v->toString() : QString();
        }
        case Qt::CheckStateRole: {
            if (!b.checkBox) return {};
            const Value* v = cellValue(index.row(), index.column());
            return (v && isTicked(*v)) ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::TextAlignmentRole: {
            // The column's own alignment wins, then check boxes are centred, then the field type
            // decides: numbers right, others left. A column without a field is treated as text.
            if (b.alignment != Qt::Alignment()) return QVariant::fromValue(b.alignment);
            if (b.checkBox) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
            const int f = fieldIndex(index.column());
            const FieldType t = f >= 0 ? dataSet_->fieldAt(f).dataType() : FieldType::String;
            const bool number = isIntegerType(t) || isFloatType(t);
            return QVariant::fromValue(
                Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        }
        default:
            return {};
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnBinding& b = columns_.at(section);
    switch (role) {
        case Qt::DisplayRole:
            return b.caption.isEmpty() ? b.fieldName : b.caption;
        case Qt::BackgroundRole:
            return b.headerColor.isValid() ? QVariant(b.headerColor) : QVariant();
        default:
            return {};
    }
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The two flags exclude each other: a check box is toggled in place and must not open a text
    // editor.
    if (isCellEditable(index.column()))
        f |= columns_.at(index.column()).checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

void DataSetTableModel::moveTo(int row) {
    if (!dataSet_ || !dataSet_->active())
        throw Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (row < 0 || row >= dataSet_->recordCount())
        throw Error(QStringLiteral("Row %1 out of range").arg(row));
    // A row that is already current is not set again, so an edit pending on it goes on.
    if (dataSet_->currentRow() != row) dataSet_->setCurrentRow(row);
}

void DataSetTableModel::writeCell(int row, int column, const QString& text) {
    if (column < 0 || column >= columns_.size())
        throw Error(QStringLiteral("Column %1 out of range").arg(column));
    // The flag returns to its former value on every way out, exceptions included.
    QScopedValueRollback<bool> writing(writing_, true);
    const ColumnBinding& b = columns_.at(column);
    moveTo(row);
    if (b.editValueChanged) {
        const auto handler = b.editValueChanged;  // the handler may change the columns
        handler(text);
        return;
    }
    DataSet& ds = *dataSet_;
    Field& field = ds.fieldByName(b.fieldName);
    // An unchanged text writes nothing (no edit, no post), as an untouched cell editor does.
    if (ds.state() == DataSetState::Browse && field.displayText() == text) return;
    // Remembers whether this call began the edit. If the row was already being edited, a refused
    // text leaves the other pending changes alone instead of cancelling them.
    const bool started = ds.state() == DataSetState::Browse;
    if (started) ds.edit();
    try {
        field.setAsString(text);
    } catch (...) {
        // The dataset is checked again because setting the field can run other code that closes or
        // destroys it.
        if (started && dataSet_ && dataSet_->state() == DataSetState::Edit) dataSet_->cancel();
        throw;
    }
    // Outside the try block: an error from post() goes to the caller without the cancel above.
    ds.post();
}

// Passes on the text while it is still being typed: it neither moves the row, starts an edit nor
// posts. Text for a row that is not current, or not being edited, is dropped.
void DataSetTableModel::writeEditText(int row, int column, const QString& text) {
    if (column < 0 || column >= columns_.size())
        throw Error(QStringLiteral("Column %1 out of range").arg(column));
    DataSet& ds = *dataSet_;
    if (ds.currentRow() != row || (ds.state() != DataSetState::Edit && ds.state() != DataSetState::Insert))
        return;
    QScopedValueRollback<bool> writing(writing_, true);
    const ColumnBinding& b = columns_.at(column);
    if (b.editValueChanged) {
        const auto handler = b.editValueChanged;
        handler(text);
        return;
    }
    ds.fieldByName(b.fieldName).setAsString(text);
}

// Stores 1 or 0, the values isTicked() reads back, and posts at once. Unlike writeCell() it does
// not call the column's editValueChanged handler.
void DataSetTableModel::writeCheck(int row, int column, bool checked) {
    if (column < 0 || column >= columns_.size())
        throw Error(QStringLiteral("Column %1 out of range").arg(column));
    QScopedValueRollback<bool> writing(writing_, true);
    moveTo(row);
    DataSet& ds = *dataSet_;
    Field& field = ds.fieldByName(columns_.at(column).fieldName);
    const bool started = ds.state() == DataSetState::Browse;
    if (started) ds.edit();
    try {
        field.setValue(Value::fromInt(checked ? 1 : 0));
    } catch (...) {
        if (started && dataSet_ && dataSet_->state() == DataSetState::Edit) dataSet_->cancel();
        throw;
    }
    ds.post();
}

bool DataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() >= columns_.size() || !isCellEditable(index.column()))
        return false;
    const bool check = columns_.at(index.column()).checkBox;
    // The role must fit the column: check boxes take only CheckStateRole, other columns only
    // EditRole.
    if (check != (role == Qt::CheckStateRole)) return false;
    if (!check && role != Qt::EditRole) return false;
    bool done = false;
    guarded(errorSender_ ? errorSender_ : this, [&] {
        if (check)
            writeCheck(index.row(), index.column(), value.toInt() == Qt::Checked);
        else
            writeCell(index.row(), index.column(), value.toString());
        // Reached only when the write did not throw, so a refused value makes setData() return
        // false. No dataChanged is emitted here; the view hears of the new value through the
        // dataset's signals.
        done = true;
    });
    return done;
}

}  // namespace platform::ui
