// The geometry of a DBGrid: the footer row's place under the rows and the scroll range that
// leaves room for it, and the columns fitted to the grid's width, none narrower than the texts of
// the rows in view. What the footer shows is painted by db_grid_painting.cpp.

#include "platform/ui/db_grid.h"

#include <QHash>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace platform::ui {

namespace {

int footerHeightFor(const QWidget* w) {
    return w->fontMetrics().height() + 8;
}

}  // namespace

void DBGrid::layoutFooter() {
    if (!footerVisible()) {
        footer_->hide();
        return;
    }
    const QRect vg = viewport()->geometry();
    footer_->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), footerHeightFor(this));
    footer_->show();
    footer_->update();
}

// --- geometry

void DBGrid::updateGeometries() {
    // QTableView::updateGeometries puts the viewport margins back to the headers' sizes and
    // measures the scroll ranges without the footer; the footer's margin and the vertical range
    // for it come after it. Nested calls (from the viewport resizes this causes) are folded into
    // the passes below, which repeat until the viewport keeps its size and the widths stay.
    if (inGeometries_) return;
    QScopedValueRollback<bool> guard(inGeometries_, true);
    const int verticalValue = verticalScrollBar()->value();
    for (int pass = 0; pass < 4; ++pass) {
        const QSize before = viewport()->size();
        QTableView::updateGeometries();
        if (footerVisible()) {
            const QMargins m = viewportMargins();
            setViewportMargins(m.left(), m.top(), m.right(), footerHeightFor(this));
            // The row header (hidden or not) measures the scrolling too: give it the new height.
            QHeaderView* rows = verticalHeader();
            const QRect vg = viewport()->geometry();
            rows->setGeometry(isRightToLeft() ? vg.right() + 1 : vg.left() - rows->width(), vg.top(),
                              rows->width(), vg.height());
            QMetaObject::invokeMethod(rows, "updateGeometries");
            fixVerticalRange(verticalValue);
        }
        const bool resized = fitColumns();
        if (!resized && viewport()->size() == before) break;
    }
    layoutFooter();
}

void DBGrid::fixVerticalRange(int value) {
    // The scroll range for the viewport as it is (QTableView measured it without the footer).
    QHeaderView* rows = verticalHeader();
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerItem) {
        const int count = rows->count();
        int fitting = 0;
        for (int used = 0, visual = count - 1; visual >= 0; --visual) {
            const int logical = rows->logicalIndex(visual);
            if (rows->isSectionHidden(logical)) continue;
            used += rows->sectionSize(logical);
            if (used > height) break;
            ++fitting;
        }
        fitting = std::max(fitting, 1);
        const int visible = count - rows->hiddenSectionCount();
        bar->setRange(0, std::max(0, visible - fitting));
        bar->setPageStep(fitting);
        bar->setValue(std::min(value, bar->maximum()));
        rows->setOffsetToSectionPosition(bar->value());
    } else {
        bar->setPageStep(height);
        bar->setRange(0, std::max(0, rows->length() - height));
        bar->setValue(std::min(value, bar->maximum()));
        rows->setOffset(bar->value());
    }
}

void DBGrid::forgetTextWidths() {
    textNeed_.clear();
    measuredTop_ = measuredBottom_ = -1;
}

QPair<int, int> DBGrid::rowsInView() const {
    // From the top row in view to the bottom of the viewport; before the grid shows, the first
    // rows that its viewport holds.
    const QHeaderView* rows = verticalHeader();
    const int count = model_->rowCount();
    if (count == 0) return {0, -1};
    const int height = std::max(viewport()->height(), 1);
    const int top = std::max(rows->visualIndexAt(0), 0);
    int bottom = rows->visualIndexAt(height - 1);
    if (bottom < 0) bottom = count - 1;
    return {top, std::min(bottom, top + height / std::max(rows->minimumSectionSize(), 1) + 1)};
}

int DBGrid::measureRows(int column, int top, int bottom) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QHeaderView* rows = verticalHeader();
    int width = 0;
    for (int visual = top; visual <= bottom; ++visual) {
        const int logical = rows->logicalIndex(visual);
        if (logical < 0 || rows->isSectionHidden(logical)) continue;
        const QModelIndex index = model_->index(logical, column);
        width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return width > 0 && showGrid() ? width + 1 : width;
}

int DBGrid::textWidth(int column) {
    // The caption and the texts of the rows seen in view since the rows last changed, with the
    // margins the style draws around them. Rows are measured only when other rows come into view.
    const int count = columnCount();
    if (textNeed_.size() != count) {
        textNeed_ = QVector<int>(count, -1);
        measuredTop_ = measuredBottom_ = -1;
    }
    const auto [top, bottom] = rowsInView();
    if (top != measuredTop_ || bottom != measuredBottom_) {
        for (int c = 0; c < count; ++c)
            if (textNeed_.at(c) >= 0) textNeed_[c] = std::max(textNeed_.at(c), measureRows(c, top, bottom));
        measuredTop_ = top;
        measuredBottom_ = bottom;
    }
    if (textNeed_.at(column) < 0) textNeed_[column] = measureRows(column, top, bottom);
    const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header_) + 6;
    const int caption = header_->fontMetrics().horizontalAdvance(columns_.at(column)->caption()) + margin;
    return std::max(caption, textNeed_.at(column));
}

bool DBGrid::fitColumns() {
    if (!fitToWidth_ || fitting_) return false;
    QScopedValueRollback<bool> guard(fitting_, true);
    QVector<int> shown;
    for (int c = 0; c < columnCount(); ++c)
        if (columns_.at(c)->visible()) shown << c;
    const int available = viewport()->width();
    if (shown.isEmpty() || available <= 0) return false;
    auto weight = [this](int c) {
        return columns_.at(c)->width() > 0 ? columns_.at(c)->width() : header_->defaultSectionSize();
    };
    // Columns share the width by their weights, but none is narrower than its text: a column whose
    // share would cut its text takes its text's width and the others share the rest. When the texts
    // alone are wider than the grid, every column has its text's width and the grid scrolls.
    QHash<int, int> need;
    for (const int c : shown) need.insert(c, textWidth(c));
    QHash<int, int> size;
    QVector<int> sharing = shown;
    int rest = available;
    for (bool changed = true; changed && !sharing.isEmpty();) {
        changed = false;
        qint64 total = 0;
        for (const int c : sharing) total += weight(c);
        for (int i = 0; i < sharing.size(); ++i) {
            const int c = sharing.at(i);
            if (static_cast<qint64>(weight(c)) * rest / std::max<qint64>(total, 1) < need.value(c)) {
                size.insert(c, need.value(c));
                rest -= need.value(c);
                sharing.removeAt(i);
                changed = true;
                break;
            }
        }
    }
    if (!sharing.isEmpty()) {
        qint64 total = 0;
        for (const int c : sharing) total += weight(c);
        int used = 0;
        for (int i = 0; i < sharing.size(); ++i) {
            const int c = sharing.at(i);
            const int share =
                i + 1 == sharing.size() ? rest - used : static_cast<int>(weight(c) * rest / total);
            size.insert(c, share);
            used += share;
        }
    }
    bool resized = false;
    for (const int c : shown) {
        if (columnWidth(c) != size.value(c)) {
            header_->resizeSection(c, size.value(c));
            resized = true;
        }
    }
    return resized;
}

}  // namespace platform::ui
