// How a DBGrid looks: the cell delegate (row shades, the selection, the columns' backgrounds and
// the colour hooks), the text an empty grid shows, the banded column header, the footer row with
// its summaries and the classic number format they are written with. Where the footer sits and
// how wide the columns are is db_grid_fitting.cpp's; the grid's set-up and columns are in
// db_grid.cpp.

#include "platform/ui/db_grid.h"

#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QtDebug>
#include <cmath>

#include "platform/db/errors.h"
#include "platform/ui/db_grid_painting.h"

namespace platform::ui {

// ---------------------------------------------------------------------------------------------
// Number formats

QString formatNumber(const QString& format, double value) {
    // Literal text, the number's placeholders ("0#,."), literal text; quoted text is literal.
    auto isPlaceholder = [](QChar c) {
        return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') ||
               c == QLatin1Char('.');
    };
    // The first character that is no placeholder ends the pattern, and whatever follows is suffix,
    // even further placeholders: "0 of #" gives the pattern "0" and the suffix " of #", so 7 is
    // written "7 of #".
    QString prefix, pattern, suffix;
    int part = 0;  // 0 prefix, 1 pattern, 2 suffix
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = format.indexOf(c, i + 1);
            // An unclosed quote runs to the end of the format. The quotes themselves are dropped,
            // and they keep a full stop or comma in a text from starting the pattern: "No. " in
            // quotes followed by 0 writes 7 as No. 7.
            const int stop = end < 0 ? format.size() : end;
            (part == 0 ? prefix : suffix) += format.mid(i + 1, stop - i - 1);
            if (part == 1) part = 2;
            i = stop;
            continue;
        }
        if (part < 2 && isPlaceholder(c)) {
            part = 1;
            pattern += c;
        } else {
            if (part == 1) part = 2;
            (part == 0 ? prefix : suffix) += c;
        }
    }
    // Without a 0 or # there is no place for the number, and the format comes back as plain text
    // without its quotes.
    if (!pattern.contains(QLatin1Char('0')) && !pattern.contains(QLatin1Char('#')))
        return prefix + pattern + suffix;

    const int point = pattern.indexOf(QLatin1Char('.'));
    const QString integral = point < 0 ? pattern : pattern.left(point);
    const QString decimals = point < 0 ? QString() : pattern.mid(point + 1);
    const bool grouping = integral.contains(QLatin1Char(','));
    // A 0 stands for a digit that is always written, a # after the point for one written when
    // needed. "#,##0.0#" gives one obligatory integral digit, one obligatory decimal and at most
    // two: 1234.5 becomes "1234.50", loses its last zero and ends as 1,234.5 where the separators
    // are comma and point.
    const int minIntegral = static_cast<int>(integral.count(QLatin1Char('0')));
    const int minDecimals = static_cast<int>(decimals.count(QLatin1Char('0')));
    const int maxDecimals = minDecimals + static_cast<int>(decimals.count(QLatin1Char('#')));

    const QChar decimalSeparator = FormatSettings::decimalSeparator();
    const QString group = FormatSettings::numberLocale().groupSeparator();
    // The two separators must differ, or a grouped number could be read as a decimal one. If the
    // locale has no group separator, or the same one as for decimals, a point is taken beside a
    // decimal comma and a comma otherwise.
    const QString thousands =
        group.isEmpty() || group == QString(decimalSeparator)
            ? QString(decimalSeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(','))
            : group;

    const double scale = std::pow(10.0, maxDecimals);
    // Rounding works on the absolute value, so halves go away from zero: with the format "0", -2.5
    // becomes 3 here and -3 once the sign is put back.
    const double rounded = std::round(std::fabs(value) * scale) / scale;
    QString digits = QString::number(rounded, 'f', maxDecimals);
    // QString::number writes a point whatever the locale, so the split looks for a point and not
    // for decimalSeparator.
    QString whole = maxDecimals > 0 ? digits.left(digits.indexOf(QLatin1Char('.'))) : digits;
    QString fraction = maxDecimals > 0 ? digits.mid(digits.indexOf(QLatin1Char('.')) + 1) : QString();
    while (fraction.size() > minDecimals && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    // With no obligatory integral digit a zero before the point is left out: "#.##" writes 0.5 as
    // a separator and 5, and 0 as nothing at all between prefix and suffix.
    if (whole == QLatin1String("0") && minIntegral == 0) whole.clear();
    while (whole.size() < minIntegral) whole.prepend(QLatin1Char('0'));
    if (grouping) {
        // Going from the right keeps the positions still to come valid, and stopping at 0 avoids a
        // leading separator: "1234567" is split at 4, then at 1. Padding zeros are grouped too, so
        // "0,000" writes 5 as 0,005.
        for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, thousands);
    }
    QString number = whole;
    if (!fraction.isEmpty()) number += decimalSeparator + fraction;
    // The rounded value decides as well, so that -0.4 with the format "0" is written 0 and not -0.
    if (value < 0 && rounded != 0) number.prepend(QLatin1Char('-'));
    return prefix + number + suffix;
}

namespace {

// Cell backgrounds: the hook first (painted over the selection), then the selection, then the
// column's look, then the row shade.
class GridDelegate : public QStyledItemDelegate {
public:
    // The grid is also the Qt parent, which deletes the delegate along with itself.
    explicit GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // What the user typed into an open editor is never replaced by the cell's value (the record
    // refusing the text, or changing meanwhile, reports its row changed).
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // A line edit counts as modified from the user's first change until its text is set by
        // code, so a newly opened editor still receives the cell's value.
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && line->isModified()) return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

protected:
    // Qt calls this for painting a cell and also from sizeHint, which measureRows uses to fit the
    // columns, so the colour hooks can run while widths are measured.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const int row = index.row();
        const int column = index.column();
        // The shade is chosen below from the row number; with the flag left on, the style could
        // add its own alternation.
        option->features &= ~QStyleOptionViewItem::Alternate;
        if (const std::optional<QColor> color = grid_->hookColor(row, column)) {
            option->backgroundBrush = *color;
            // Without this the style would paint the highlight in place of the hook's colour. The
            // return also means that the text colour hook is not asked for such a cell.
            option->state &= ~QStyle::State_Selected;
            return;
        }
        if (option->state & QStyle::State_Selected) {
            option->backgroundBrush = option->palette.brush(QPalette::Highlight);
            return;
        }
        // The hook knows the row alone, so its colour goes to all cells of the row that are
        // neither selected nor coloured by the cell hook.
        if (const std::optional<QColor> text = grid_->textColor(row))
            option->palette.setColor(QPalette::Text, *text);
        // An invalid colour means that the column has no background of its own, and the row shade
        // applies: row 0 takes the even colour, row 1 the odd one.
        const QColor look = column < grid_->columnCount() ? grid_->column(column).background() : QColor();
        option->backgroundBrush =
            look.isValid() ? look : (row % 2 ? grid_->oddRowColor() : grid_->evenRowColor());
    }

private:
    DBGrid* grid_;
};

// The footer row under the records: a sunken panel with the summary text under every column
// that has one, following the columns' widths and the horizontal scrolling.
class GridFooter : public QWidget {
public:
    explicit GridFooter(DBGrid* grid) : QWidget(grid), grid_(grid) { setAutoFillBackground(false); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().brush(QPalette::Button));
        for (int c = 0; c < grid_->columnCount(); ++c) {
            if (grid_->isColumnHidden(c) || grid_->footerSummary(c).isEmpty()) continue;
            const QString text = grid_->footerText(c);
            // columnViewportPosition already takes the scrolling into account. It can be used
            // unchanged because layoutFooter gives the footer the same left edge and width as the
            // viewport.
            const QRect cell(grid_->columnViewportPosition(c), 0, grid_->columnWidth(c), height());
            const QRect panel = cell.adjusted(1, 2, -1, -2);
            // Dark lines at the top and left and light ones at the bottom and right make the panel
            // look sunken.
            p.setPen(palette().color(QPalette::Dark));
            p.drawLine(panel.topLeft(), panel.topRight());
            p.drawLine(panel.topLeft(), panel.bottomLeft());
            p.setPen(palette().color(QPalette::Light));
            p.drawLine(panel.bottomLeft(), panel.bottomRight());
            p.drawLine(panel.topRight(), panel.bottomRight());
            p.setPen(palette().color(QPalette::ButtonText));
            const QRect textRect = panel.adjusted(3, 0, -3, 0);
            p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                       fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
        }
    }

private:
    DBGrid* grid_;
};

}  // namespace

// The delegate belongs to the grid as its Qt child; the caller must not delete it. The same goes
// for the footer below.
QStyledItemDelegate* newGridDelegate(DBGrid* grid) {
    return new GridDelegate(grid);
}

QWidget* newGridFooter(DBGrid* grid) {
    return new GridFooter(grid);
}

// ---------------------------------------------------------------------------------------------
// BandedHeader

BandedHeader::BandedHeader(DBGrid* grid) : QHeaderView(Qt::Horizontal, grid), grid_(grid) {
    // A band's caption is centred over all its columns: repaint the whole row when one moves.
    connect(this, &QHeaderView::sectionResized, this, [this] { viewport()->update(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
}

bool BandedHeader::hasBands() const {
    return grid_->bandCount() > 0;
}

// The upper half of the header is for the band captions. This relies on sizeHint doubling the
// height when there are bands: a hint of 24 pixels becomes 48, and the bands get the upper 24.
int BandedHeader::bandRowHeight() const {
    return hasBands() ? height() / 2 : 0;
}

QSize BandedHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    if (hasBands()) size.setHeight(size.height() * 2);
    return size;
}

QVector<QRect> BandedHeader::bandRects(int band) const {
    QVector<QRect> rects;
    const int h = bandRowHeight();
    // A negative number marks a column that stands under no band, as paintSection reads it, so
    // asking for such a band gives no rectangles.
    if (h <= 0 || band < 0) return rects;
    int left = 0;
    int right = -1;
    auto flush = [&] {
        if (right >= left) rects << QRect(left, 0, right - left, h);
        right = -1;
    };
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        // A hidden section is passed over without a flush, so it does not split the band it stands
        // in.
        if (isSectionHidden(logical)) continue;
        const bool under = logical < grid_->columnCount() && grid_->column(logical).band() == band;
        if (!under) {
            flush();
            continue;
        }
        const int x = sectionViewportPosition(logical);
        if (right < left) left = x;
        right = x + sectionSize(logical);
    }
    flush();
    return rects;
}

// United with the empty starting rectangle, the first one is taken as it is, and a band without
// rectangles gives an empty result. For a band in several parts the bounds also cover the columns
// between them.
QRect BandedHeader::bandRect(int band) const {
    QRect bounds;
    for (const QRect& r : bandRects(band)) bounds = bounds.united(r);
    return bounds;
}

// Tests the separate rectangles and not bandRect, whose bounds could take in columns of another
// band.
int BandedHeader::bandAt(const QPoint& pos) const {
    for (int b = 0; b < grid_->bandCount(); ++b)
        for (const QRect& r : bandRects(b))
            if (r.contains(pos)) return b;
    return -1;
}

void BandedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QRect r = rect;
    // A column under a band is drawn in the lower half and leaves the upper one to the caption; a
    // column without a band keeps the full height.
    if (hasBands() && logicalIndex < grid_->columnCount() && grid_->column(logicalIndex).band() >= 0)
        r.setTop(rect.top() + bandRowHeight());
    QHeaderView::paintSection(painter, r, logicalIndex);
}

void BandedHeader::paintEvent(QPaintEvent* event) {
    // The base class draws the columns first, through paintSection, and the captions then go into
    // the upper half that it left free.
    QHeaderView::paintEvent(event);
    if (!hasBands()) return;
    QPainter painter(viewport());
    for (int b = 0; b < grid_->bandCount(); ++b) {
        for (const QRect& r : bandRects(b)) {
            if (!r.intersects(event->rect())) continue;
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = r;
            // This is the band's number here, not a logical column as for the ordinary sections.
            opt.section = b;
            opt.text = grid_->bandCaption(b);
            opt.textAlignment = Qt::AlignCenter;
            opt.position = QStyleOptionHeader::Middle;
            opt.state |= QStyle::State_Raised;
            if (isEnabled()) opt.state |= QStyle::State_Enabled;
            style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        }
    }
}

// ---------------------------------------------------------------------------------------------
void DBGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The text appears when there are columns but no rows. It is drawn after the base class's
    // painting, in a strip two text lines high at the top of the viewport.
    if (model_->rowCount() > 0 || columnCount() == 0) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const QRect area = viewport()->rect().adjusted(4, 4, -4, -4);
    painter.drawText(QRect(area.left(), area.top(), area.width(), fontMetrics().height() * 2),
                     Qt::AlignHCenter | Qt::AlignVCenter, noDataText());
}

// --- footer

void DBGrid::setFooterSummary(int column, const QString& format) {
    if (column < 0 || column >= columnCount()) return;
    summaries_[column] = format;
    // The first summary brings the footer up and clearing the last one takes it away. Both change
    // the height left for the rows, so the margins and the scroll range have to be worked out
    // again.
    updateGeometries();
    footer_->update();
}

QString DBGrid::footerSummary(int column) const {
    return column >= 0 && column < summaries_.size() ? summaries_.at(column) : QString();
}

QString DBGrid::footerText(int column) const {
    const QString format = footerSummary(column);
    // The number behind the summary is the count of the model's rows, whatever the column: with 12
    // rows, "0 rows" is shown as 12 rows.
    return format.isEmpty() ? QString() : formatNumber(format, model_->rowCount());
}

bool DBGrid::footerVisible() const {
    // One non-empty format is enough, even if its column is hidden. updateGeometries and
    // layoutFooter both go by this answer, so the margin and the footer widget agree.
    for (const QString& s : summaries_)
        if (!s.isEmpty()) return true;
    return false;
}

QWidget* DBGrid::footer() const {
    return footer_;
}

void DBGrid::setRowColors(const QColor& even, const QColor& odd) {
    evenRow_ = even;
    oddRow_ = odd;
    QPalette pal = palette();
    // The shades are set for all three groups, so the grid keeps them when its window loses the
    // focus or the grid is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, even);
        pal.setColor(group, QPalette::AlternateBase, odd);
    }
    setPalette(pal);
    viewport()->update();
}

void DBGrid::setCellColorHook(CellColorHook hook) {
    // An empty hook switches the colouring off, as hookColor then returns no colour.
    hook_ = std::move(hook);
    viewport()->update();
}

void DBGrid::setTextColorHook(TextColorHook hook) {
    textHook_ = std::move(hook);
    viewport()->update();
}

std::optional<QColor> DBGrid::textColor(int row) const {
    if (!textHook_) return std::nullopt;
    // The hook is called from within the painting of a cell, so no exception may leave here. A
    // failure is logged and counts as no colour, as an invalid colour does, and the text keeps the
    // palette's colour. A hook that keeps failing logs again at each call.
    try {
        std::optional<QColor> color = textHook_(row);
        if (color && !color->isValid()) return std::nullopt;
        return color;
    } catch (const Error& e) {
        qWarning().noquote() << "text colour hook failed:" << e.message();
    } catch (const std::exception& e) {
        qWarning().noquote() << "text colour hook failed:" << e.what();
    } catch (...) {
        qWarning() << "text colour hook failed";
    }
    return std::nullopt;
}

std::optional<QColor> DBGrid::hookColor(int row, int column) const {
    if (!hook_) return std::nullopt;
    // Failures are held back as in textColor. Without a colour from here, initStyleOption goes on
    // to the selection, the column's background and the row shade.
    try {
        std::optional<QColor> color = hook_(row, column);
        if (color && !color->isValid()) return std::nullopt;
        return color;
    } catch (const Error& e) {
        qWarning().noquote() << "cell colour hook failed:" << e.message();
    } catch (const std::exception& e) {
        qWarning().noquote() << "cell colour hook failed:" << e.what();
    } catch (...) {
        qWarning() << "cell colour hook failed";
    }
    return std::nullopt;
}

}  // namespace platform::ui
