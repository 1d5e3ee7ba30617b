#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <functional>

#include "platform/db/dataset.h"

namespace platform::ui {

// One column of a dataset table model: the field it shows and how it is edited.
struct ColumnBinding {
    QString fieldName;  // found by name (without regard to case) each time the dataset opens
    QString caption;    // header text; the field name when empty
    bool readOnly = false;
    // A check box instead of text: value 1 is ticked, anything else (0, NULL) is not. Toggling
    // writes 1 or 0 through edit/post.
    bool checkBox = false;
    // Alignment of the cells; none means numbers to the right and everything else to the left.
    Qt::Alignment alignment = {};
    // Background of the header section (none: the style's own).
    QColor headerColor;
    // When set, a text typed into a cell of this column is handed here instead of being written to
    // the field: the dataset is already on the cell's row, still browsing; the function decides
    // what to write and whether to post. A function that raises (or aborts silently) refuses the
    // text: it stays in the cell's editor (DBGrid).
    std::function<void(const QString& text)> editValueChanged;
};

// A table model over the rows of a platform::DataSet: one row per record, one column per binding.
//
// - Cells read the dataset's values (the row being edited shows its edit buffer); the display
//   text is the value's text form (dates in the short date pattern, numbers with the decimal
//   separator, empty for NULL). EditRole gives the same text.
// - A column whose field the open dataset lacks shows empty cells and cannot be edited (no
//   error: the dataset may be reopened with other columns); missingFields() lists the names and
//   qWarning reports them whenever the list changes.
// - Writing a cell goes through the dataset: move to the row, edit() when browsing, the field's
//   setAsString (or 1/0 for a check box), post(). setData() runs that inside the handler guard:
//   an error (a refused post) reaches the installed exception handler once, with the error sender
//   as sender, a text the field refuses is shown as a warning naming it, and setData() returns
//   false. When the value itself does not convert, an edit that the write started is cancelled.
// - The model follows the dataset: it resets on layoutReset (open, close, rows added or removed,
//   controls enabled again), inserts the rows a dataset reading in packets appends, and reports a
//   row's cells changed on rowChanged. The row count is the
//   one of the last reset, so a view never sees rows come and go while the dataset's controls
//   are disabled.
class DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetTableModel(QObject* parent = nullptr);
    DataSetTableModel(DataSet* dataSet, const QVector<ColumnBinding>& columns, QObject* parent = nullptr);
    ~DataSetTableModel() override;

    DataSet* dataSet() const { return dataSet_; }
    void setDataSet(DataSet* dataSet);

    // Columns. addColumn returns the new column's index.
    int addColumn(const ColumnBinding& column);
    void setColumns(const QVector<ColumnBinding>& columns);
    const ColumnBinding& column(int index) const { return columns_.at(index); }
    void setColumn(int index, const ColumnBinding& column);
    int columnOfField(const QString& fieldName) const;  // first column bound to the field, -1 if none

    // No cell of a read-only model can be edited or toggled.
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    // Whether a cell takes typed text or a toggle now (model, column and field all allow it).
    bool isCellEditable(int column) const;

    // Index of the column's field in the open dataset, -1 when it has none.
    int fieldIndex(int column) const;
    QStringList missingFields() const;

    // The object handed to the exception handler as sender of a failed write (default: the model).
    void setErrorSender(QObject* sender) { errorSender_ = sender; }

    // Writes text into a cell as typing does (see above). Raises platform::Error; no guard.
    void writeCell(int row, int column, const QString& text);
    // Ticks (1) or clears (0) a check-box cell. Raises platform::Error; no guard.
    void writeCheck(int row, int column, bool checked);
    // True while a cell is being written (the dataset's events of that write are running).
    bool isWriting() const { return writing_; }
    // Writes the text of a cell into the record being edited (the dataset edits that row), without
    // posting: what a cell editor hands over when the dataset posts. Raises platform::Error.
    void writeEditText(int row, int column, const QString& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // True when a value counts as ticked in a check-box column.
    static bool isTicked(const Value& value);

private:
    void reload();
    void dataSetRowChanged(int row);
    void resolveFields();
    const Value* cellValue(int row, int column) const;
    void moveTo(int row);

    QPointer<DataSet> dataSet_;
    QVector<ColumnBinding> columns_;
    QVector<int> fieldIndex_;
    QStringList missing_;
    QStringList warned_;
    int rows_ = 0;
    bool readOnly_ = false;
    bool writing_ = false;
    bool appending_ = false;
    QObject* errorSender_ = nullptr;
    QVector<QMetaObject::Connection> connections_;
};

}  // namespace platform::ui
