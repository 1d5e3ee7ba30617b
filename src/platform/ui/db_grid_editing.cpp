// The cell editor of a DBGrid: the text typed into a cell handed to the data set through its
// edit and post, a text the data set refuses kept in its editor for a correction, and the
// editor's closing. The moves of the current cell are in db_grid_keys.cpp.

#include "platform/ui/db_grid.h"

#include <QMetaProperty>
#include <QScopedValueRollback>

#include "platform/ui/guard.h"

namespace platform::ui {

bool DBGrid::commitEditor() {
    return handOverEditor(true);
}

QString DBGrid::editorText(QWidget* editor) {
    return editor->metaObject()->userProperty().read(editor).toString();
}

bool DBGrid::keepsRefusedText(QWidget* editor) const {
    return editor && editor == editor_ && refused_ && editorText(editor) == refusedText_;
}

bool DBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool opened = QTableView::edit(index, trigger, event);
    if (opened && state() == QAbstractItemView::EditingState && indexWidget(index) &&
        indexWidget(index) != editor_) {
        editor_ = indexWidget(index);
        editorIndex_ = index;
        refused_ = false;
    }
    return opened;
}

bool DBGrid::handOverEditor(bool post) {
    // Nothing to hand over while the editor's text is already on its way (its own commit).
    if (handingOver_ || model_->isWriting() || !editor_ || !editorIndex_.isValid()) return false;
    if (indexWidget(editorIndex_) != editor_) {  // the view let go of it (its rows were reset)
        editor_ = nullptr;
        return false;
    }
    QWidget* editor = editor_;
    const QModelIndex index = editorIndex_;
    const QString text = editorText(editor);
    try {
        QScopedValueRollback<bool> busy(handingOver_, true);
        if (post)
            model_->writeCell(index.row(), index.column(), text);
        else
            model_->writeEditText(index.row(), index.column(), text);
    } catch (...) {
        // The refused text stays in its editor, for a correction.
        refused_ = true;
        refusedText_ = text;
        throw;
    }
    refused_ = false;
    // The text is in the dataset: the editor closes without handing it over a second time.
    if (editor_ == editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void DBGrid::commitData(QWidget* editor) {
    // The item delegate hands the editor's text over (Tab, focus leaving, the current cell moving):
    // through the dataset like any other write. A text already refused is not reported again.
    if (editor != editor_ || keepsRefusedText(editor)) return;
    guarded(this, [this] { handOverEditor(true); });
}

void DBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (!editor || editor != editor_) return;  // closed already (a close the delegate had queued)
    // A refused text is never dropped by leaving the cell: only Esc abandons it.
    if (hint != QAbstractItemDelegate::RevertModelCache && keepsRefusedText(editor)) return;
    editor_ = nullptr;
    refused_ = false;
    QTableView::closeEditor(editor, hint);
    if (state() != QAbstractItemView::EditingState) flushFollow();
}

}  // namespace platform::ui
