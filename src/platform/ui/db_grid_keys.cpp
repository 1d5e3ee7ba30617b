// The current cell of a DBGrid: the keys and the mouse that move it (past hidden and
// non-focusable columns), the current column, and the grid and its data set following each
// other's current row. The cell editor's text and its hand-over to the data set are in
// db_grid_editing.cpp.

#include "platform/ui/db_grid.h"

#include <QMouseEvent>
#include <QScopedValueRollback>

#include "platform/ui/guard.h"

namespace platform::ui {

// Under row selection the flag widens ClearAndSelect to the whole row. NoUpdate has the value 0,
// so combining it with other flags leaves them as they are.
QItemSelectionModel::SelectionFlags DBGrid::rowSelection() const {
    return selectionBehavior() == QAbstractItemView::SelectRows ? QItemSelectionModel::Rows
                                                                : QItemSelectionModel::NoUpdate;
}

bool DBGrid::isFocusable(int column) const {
    return column >= 0 && column < columnCount() && columns_.at(column)->focusable() &&
           !isColumnHidden(column);
}

// The starting column is itself a candidate, then the search goes on by step for at most n tries,
// so a wrapping search ends even when no column can take the focus. With 4 columns of which 3 and
// 0 are not focusable, column 3, step 1 and wrap test 3, then 0, and return 1; without wrap the
// same search leaves the range and returns -1.
int DBGrid::focusableFrom(int column, int step, bool wrap) const {
    const int n = columnCount();
    if (n == 0) return -1;
    int c = column;
    for (int i = 0; i < n; ++i) {
        // The second modulo brings a negative column into range too: with 5 columns, -1 becomes 4.
        if (wrap) c = ((c % n) + n) % n;
        if (c < 0 || c >= n) return -1;
        if (isFocusable(c)) return c;
        c += step;
    }
    return -1;
}

// Without a current cell the answer is the column last asked for, so that stepping through the
// columns also works in a grid with no rows.
int DBGrid::currentColumnIndex() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : pendingColumn_;
}

void DBGrid::setCurrentColumnIndex(int column) {
    const int target = focusableFrom(column, 1, true);
    if (target < 0) return;
    // Stored before followDataSet runs, which reads it when there is no current cell to take the
    // column from.
    pendingColumn_ = target;
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        followDataSet();
        return;
    }
    if (current.column() != target) setCurrentIndex(model_->index(current.row(), target));
}

void DBGrid::moveToNextColumn() {
    const int from = currentColumnIndex();
    // One past the last column is allowed here: setCurrentColumnIndex wraps it round to the first
    // focusable column of the same row.
    setCurrentColumnIndex(from < 0 ? 0 : from + 1);
}

// The data set is what moves, not the grid's current cell. On the last record nothing happens.
void DBGrid::moveToNextRow() {
    guarded(this, [this] {
        if (!dataSet_ || !dataSet_->active()) return;
        const int next = dataSet_->currentRow() + 1;
        if (next < dataSet_->recordCount()) dataSet_->setCurrentRow(next);
    });
}

void DBGrid::followDataSet() {
    if (state() == QAbstractItemView::EditingState && model_->isWriting()) {
        // The dataset moved while a cell editor is handing over its text (an after-post handler
        // going to the next row): the grid follows once the editor has closed.
        if (!followPending_) {
            // The flag keeps several moves during one write down to a single queued call. If
            // closeEditor flushes first, the queued call finds the flag cleared and does nothing.
            followPending_ = true;
            QMetaObject::invokeMethod(
                this, [this] { flushFollow(); }, Qt::QueuedConnection);
        }
        return;
    }
    if (!dataSet_ || !dataSet_->active()) return;
    const int row = dataSet_->currentRow();
    if (row < 0 || row >= model_->rowCount()) return;
    const QModelIndex current = currentIndex();
    // Rows alone are compared, so a column the user has chosen stays. This also ends the round
    // trip when the data set's move was started by the grid itself.
    if (current.isValid() && current.row() == row) return;
    int column = current.isValid() ? current.column() : (pendingColumn_ >= 0 ? pendingColumn_ : 0);
    if (!isFocusable(column)) {
        const int focusable = focusableFrom(column, 1, true);
        if (focusable >= 0) column = focusable;
    }
    if (column < 0 || column >= columnCount()) return;
    // While syncing_ is set, currentChanged stops after the base class's part, so this move is not
    // sent back to the data set. It also skips the redirect to a focusable column, which is why
    // the column is settled above.
    QScopedValueRollback<bool> guard(syncing_, true);
    const QModelIndex target = model_->index(row, column);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | rowSelection());
    scrollTo(target);
}

void DBGrid::flushFollow() {
    if (!followPending_) return;
    // Cleared before the call, because followDataSet sets it again if a write is still going on.
    followPending_ = false;
    followDataSet();
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid()) return;
    // Checked before anything reaches the data set: while a refused text waits for its correction,
    // no other row may become current.
    if (editor_ && refused_ && editorIndex_.isValid() && current != editorIndex_) {
        // The cell keeps its refused text: the current cell stays with it.
        QScopedValueRollback<bool> guard(syncing_, true);
        selectionModel()->setCurrentIndex(editorIndex_, QItemSelectionModel::ClearAndSelect | rowSelection());
        editor_->setFocus();
        return;
    }
    if (!isFocusable(current.column())) {
        const int target = previous.isValid() && isFocusable(previous.column())
                               ? previous.column()
                               : focusableFrom(current.column(), 1, true);
        if (target >= 0 && target != current.column()) {
            // This call enters currentChanged again with a focusable column, and that inner call
            // moves the data set; hence the return right after it.
            selectionModel()->setCurrentIndex(model_->index(current.row(), target),
                                              QItemSelectionModel::ClearAndSelect | rowSelection());
            return;
        }
    }
    if (!dataSet_ || !dataSet_->active() || dataSet_->controlsDisabled()) return;
    const int row = current.row();
    if (dataSet_->currentRow() == row) return;
    guarded(this, [&] { dataSet_->setCurrentRow(row); });
    // A refused move (an edit that cannot be posted) leaves the dataset where it was: so the grid.
    if (dataSet_ && dataSet_->active() && dataSet_->currentRow() != row) followDataSet();
}

// The base class proposes a cell, which is changed only if its column cannot take the focus. The
// search then goes on in the direction of the key, except that End looks back to the left and Home
// to the right, since they land on the outer columns.
QModelIndex DBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    const QModelIndex moved = QTableView::moveCursor(cursorAction, modifiers);
    if (!moved.isValid() || isFocusable(moved.column())) return moved;
    const QModelIndex current = currentIndex();
    const int row = moved.row();
    int column = -1;
    switch (cursorAction) {
        case MoveLeft:
        case MoveEnd:
            column = focusableFrom(moved.column(), -1, false);
            break;
        case MoveRight:
        case MoveHome:
            column = focusableFrom(moved.column(), 1, false);
            break;
        case MoveNext:
            column = focusableFrom(moved.column(), 1, false);
            // Past the last focusable column the move goes on at the first one of the next row. In
            // the last row column stays -1 and the current cell is kept.
            if (column < 0 && row + 1 < model_->rowCount())
                return model_->index(row + 1, focusableFrom(0, 1, false));
            break;
        case MovePrevious:
            column = focusableFrom(moved.column(), -1, false);
            if (column < 0 && row > 0)
                return model_->index(row - 1, focusableFrom(columnCount() - 1, -1, false));
            break;
        default:
            // Up, down and the page moves keep the current column where it is focusable.
            column = current.isValid() && isFocusable(current.column())
                         ? current.column()
                         : focusableFrom(moved.column(), 1, true);
    }
    if (column < 0) return current;
    return model_->index(row, column);
}

// The base class may select the cell under the mouse although currentChanged has put the current
// cell elsewhere, after a refused move or a click on a non-focusable column. The selection is then
// brought back to the current cell.
void DBGrid::keepSelectionOnCurrent() {
    const QModelIndex current = currentIndex();
    if (current.isValid() && !selectionModel()->isSelected(current))
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | rowSelection());
}

void DBGrid::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    keepSelectionOnCurrent();
}

void DBGrid::mouseMoveEvent(QMouseEvent* event) {
    QTableView::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton) keepSelectionOnCurrent();
}

void DBGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    // Taken before the base class handles the event, since that can open an editor or scroll the
    // cells under the pointer.
    const QModelIndex hit = indexAt(event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);
    if (!hit.isValid() || model_->rowCount() == 0 || !dataSet_ || !dataSet_->active()) return;
    if (dataSet_->currentRow() != hit.row()) return;  // the move to the row was refused
    const int row = hit.row();
    guarded(this, [&] { emit rowDoubleClicked(row); });
}

}  // namespace platform::ui
