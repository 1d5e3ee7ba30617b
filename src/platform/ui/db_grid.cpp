#include "platform/ui/db_grid.h"

#include <QHash>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QtDebug>
#include <cmath>

#include "platform/db/errors.h"
#include "platform/ui/guard.h"

namespace platform::ui {

// ---------------------------------------------------------------------------------------------
// Number formats

QString formatNumber(const QString& format, double value) {
    // Literal text, the number's placeholders ("0#,."), literal text; quoted text is literal.
    auto isPlaceholder = [](QChar c) {
        return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') ||
               c == QLatin1Char('.');
    };
    QString prefix, pattern, suffix;
    int part = 0;  // 0 prefix, 1 pattern, 2 suffix
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const int end = format.indexOf(c, i + 1);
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
    if (!pattern.contains(QLatin1Char('0')) && !pattern.contains(QLatin1Char('#')))
        return prefix + pattern + suffix;

    const int point = pattern.indexOf(QLatin1Char('.'));
    const QString integral = point < 0 ? pattern : pattern.left(point);
    const QString decimals = point < 0 ? QString() : pattern.mid(point + 1);
    const bool grouping = integral.contains(QLatin1Char(','));
    const int minIntegral = static_cast<int>(integral.count(QLatin1Char('0')));
    const int minDecimals = static_cast<int>(decimals.count(QLatin1Char('0')));
    const int maxDecimals = minDecimals + static_cast<int>(decimals.count(QLatin1Char('#')));

    const QChar decimalSeparator = FormatSettings::decimalSeparator();
    const QString group = FormatSettings::numberLocale().groupSeparator();
    const QString thousands =
        group.isEmpty() || group == QString(decimalSeparator)
            ? QString(decimalSeparator == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(','))
            : group;

    const double scale = std::pow(10.0, maxDecimals);
    const double rounded = std::round(std::fabs(value) * scale) / scale;
    QString digits = QString::number(rounded, 'f', maxDecimals);
    QString whole = maxDecimals > 0 ? digits.left(digits.indexOf(QLatin1Char('.'))) : digits;
    QString fraction = maxDecimals > 0 ? digits.mid(digits.indexOf(QLatin1Char('.')) + 1) : QString();
    while (fraction.size() > minDecimals && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    if (whole == QLatin1String("0") && minIntegral == 0) whole.clear();
    while (whole.size() < minIntegral) whole.prepend(QLatin1Char('0'));
    if (grouping) {
        for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(at, thousands);
    }
    QString number = whole;
    if (!fraction.isEmpty()) number += decimalSeparator + fraction;
    if (value < 0 && rounded != 0) number.prepend(QLatin1Char('-'));
    return prefix + number + suffix;
}

namespace {

// Cell backgrounds: the hook first (painted over the selection), then the selection, then the
// column's look, then the row shade.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(DBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // What the user typed into an open editor is never replaced by the cell's value (the record
    // refusing the text, or changing meanwhile, reports its row changed).
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* line = qobject_cast<QLineEdit*>(editor); line && line->isModified()) return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const int row = index.row();
        const int column = index.column();
        option->features &= ~QStyleOptionViewItem::Alternate;
        if (const std::optional<QColor> color = grid_->hookColor(row, column)) {
            option->backgroundBrush = *color;
            option->state &= ~QStyle::State_Selected;
            return;
        }
        if (option->state & QStyle::State_Selected) {
            option->backgroundBrush = option->palette.brush(QPalette::Highlight);
            return;
        }
        if (const std::optional<QColor> text = grid_->textColor(row))
            option->palette.setColor(QPalette::Text, *text);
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
            const QRect cell(grid_->columnViewportPosition(c), 0, grid_->columnWidth(c), height());
            const QRect panel = cell.adjusted(1, 2, -1, -2);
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

int footerHeightFor(const QWidget* w) {
    return w->fontMetrics().height() + 8;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GridTexts

namespace {
GridTexts::Translator& translator() {
    static GridTexts::Translator installed;
    return installed;
}
}  // namespace

void GridTexts::setTranslator(Translator translator) {
    ::platform::ui::translator() = std::move(translator);
}

QString GridTexts::builtIn(const char* id) {
    if (qstrcmp(id, kNoData) == 0) return QStringLiteral("<Nenhum registro para exibir>");
    return {};
}

QString GridTexts::text(const char* id) {
    const QString own = builtIn(id);
    if (!translator()) return own;
    const QString translated = translator()(QLatin1String(id), own);
    return translated.isEmpty() ? own : translated;
}

// ---------------------------------------------------------------------------------------------
// GridColumn

ColumnBinding GridColumn::binding() const {
    return grid_->model_->column(index_);
}

void GridColumn::setBinding(const ColumnBinding& binding) {
    grid_->model_->setColumn(index_, binding);
    grid_->columnChanged(index_);
}

QString GridColumn::caption() const {
    return binding().caption;
}
QString GridColumn::fieldName() const {
    return binding().fieldName;
}
bool GridColumn::readOnly() const {
    return binding().readOnly;
}
bool GridColumn::checkBox() const {
    return binding().checkBox;
}
Qt::Alignment GridColumn::alignment() const {
    return binding().alignment;
}
QColor GridColumn::headerColor() const {
    return binding().headerColor;
}

GridColumn& GridColumn::setCaption(const QString& caption) {
    ColumnBinding b = binding();
    b.caption = caption;
    setBinding(b);
    return *this;
}

GridColumn& GridColumn::setFieldName(const QString& fieldName) {
    ColumnBinding b = binding();
    b.fieldName = fieldName;
    setBinding(b);
    return *this;
}

GridColumn& GridColumn::setReadOnly(bool readOnly) {
    ColumnBinding b = binding();
    b.readOnly = readOnly;
    setBinding(b);
    return *this;
}

GridColumn& GridColumn::setCheckBox(bool checkBox) {
    ColumnBinding b = binding();
    b.checkBox = checkBox;
    setBinding(b);
    return *this;
}

GridColumn& GridColumn::setAlignment(Qt::Alignment alignment) {
    ColumnBinding b = binding();
    b.alignment = alignment;
    setBinding(b);
    return *this;
}

GridColumn& GridColumn::setHeaderColor(const QColor& color) {
    ColumnBinding b = binding();
    b.headerColor = color;
    setBinding(b);
    return *this;
}

GridColumn& GridColumn::setEditValueChanged(std::function<void(const QString& text)> handler) {
    ColumnBinding b = binding();
    b.editValueChanged = std::move(handler);
    setBinding(b);
    return *this;
}

GridColumn& GridColumn::setVisible(bool visible) {
    visible_ = visible;
    grid_->columnChanged(index_);
    return *this;
}

GridColumn& GridColumn::setFocusable(bool focusable) {
    focusable_ = focusable;
    grid_->columnChanged(index_);
    return *this;
}

GridColumn& GridColumn::setWidth(int width) {
    width_ = std::max(0, width);
    grid_->columnChanged(index_);
    return *this;
}

GridColumn& GridColumn::setBand(int band) {
    band_ = band;
    grid_->columnChanged(index_);
    return *this;
}

GridColumn& GridColumn::setEditableColor(const QColor& color) {
    editableColor_ = color;
    grid_->columnChanged(index_);
    return *this;
}

GridColumn& GridColumn::setReadOnlyColor(const QColor& color) {
    readOnlyColor_ = color;
    grid_->columnChanged(index_);
    return *this;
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
    if (h <= 0 || band < 0) return rects;
    int left = 0;
    int right = -1;
    auto flush = [&] {
        if (right >= left) rects << QRect(left, 0, right - left, h);
        right = -1;
    };
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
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

QRect BandedHeader::bandRect(int band) const {
    QRect bounds;
    for (const QRect& r : bandRects(band)) bounds = bounds.united(r);
    return bounds;
}

int BandedHeader::bandAt(const QPoint& pos) const {
    for (int b = 0; b < grid_->bandCount(); ++b)
        for (const QRect& r : bandRects(b))
            if (r.contains(pos)) return b;
    return -1;
}

void BandedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    QRect r = rect;
    if (hasBands() && logicalIndex < grid_->columnCount() && grid_->column(logicalIndex).band() >= 0)
        r.setTop(rect.top() + bandRowHeight());
    QHeaderView::paintSection(painter, r, logicalIndex);
}

void BandedHeader::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    if (!hasBands()) return;
    QPainter painter(viewport());
    for (int b = 0; b < grid_->bandCount(); ++b) {
        for (const QRect& r : bandRects(b)) {
            if (!r.intersects(event->rect())) continue;
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = r;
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
// DBGrid

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent),
      model_(new DataSetTableModel(this)),
      header_(new BandedHeader(this)),
      footer_(new GridFooter(this)) {
    model_->setErrorSender(this);
    setHorizontalHeader(header_);
    setModel(model_);
    setItemDelegate(new GridDelegate(this));

    verticalHeader()->hide();
    sizeRowsToFont();
    header_->setSectionsClickable(false);
    header_->setHighlightSections(false);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setAlternatingRowColors(true);

    evenRow_ = QColor(Qt::white);
    oddRow_ = QColor(0xF1, 0xF0, 0xED);
    QPalette pal = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Highlight, selectionColor());
        pal.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        pal.setColor(group, QPalette::Base, evenRow_);
        pal.setColor(group, QPalette::AlternateBase, oddRow_);
    }
    setPalette(pal);

    footer_->hide();
    connect(header_, &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(header_, &QHeaderView::sectionMoved, footer_, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    // The widths the texts need are measured again when the rows change: all of them after a
    // reset, those in view after a change of cells or rows.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { measuredTop_ = -1; });
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first) {
        if (first <= measuredBottom_) measuredTop_ = -1;
        footer_->update();  // the record count
    });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { measuredTop_ = -1; });
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { forgetTextWidths(); });
    // Rows that scroll into view may need wider columns.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (fitToWidth_) fitColumns();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        forgetTextWidths();
        for (int c = 0; c < columnCount(); ++c) applyColumn(c);
        followDataSet();
        footer_->update();
    });
}

DBGrid::~DBGrid() = default;

void DBGrid::sizeRowsToFont() {
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 2);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void DBGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forgetTextWidths();
        sizeRowsToFont();
        updateGeometries();
    }
}

void DBGrid::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (model_->rowCount() > 0 || columnCount() == 0) return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    const QRect area = viewport()->rect().adjusted(4, 4, -4, -4);
    painter.drawText(QRect(area.left(), area.top(), area.width(), fontMetrics().height() * 2),
                     Qt::AlignHCenter | Qt::AlignVCenter, noDataText());
}

DataSet* DBGrid::dataSet() const {
    return dataSet_;
}

void DBGrid::setDataSet(DataSet* dataSet) {
    if (currentConnection_) disconnect(currentConnection_);
    if (dataSet_) dataSet_->removeUpdateRecordHooks(this);
    dataSet_ = dataSet;
    model_->setDataSet(dataSet);
    if (dataSet) {
        currentConnection_ =
            connect(dataSet, &DataSet::currentChanged, this, [this](int) { followDataSet(); });
        // A post started elsewhere (a toolbar button) takes the text still open in a cell editor.
        dataSet->addUpdateRecordHook(this, [this] { handOverEditor(false); });
    }
    followDataSet();
}

GridColumn& DBGrid::addColumn(const QString& caption, const QString& fieldName) {
    ColumnBinding binding;
    binding.caption = caption;
    binding.fieldName = fieldName;
    const int index = model_->addColumn(binding);
    columns_.push_back(std::unique_ptr<GridColumn>(new GridColumn(this, index)));
    summaries_.resize(static_cast<int>(columns_.size()));
    forgetTextWidths();
    applyColumn(index);
    return *columns_.back();
}

GridColumn* DBGrid::columnByFieldName(const QString& fieldName) {
    const int c = model_->columnOfField(fieldName);
    return c < 0 ? nullptr : columns_.at(c).get();
}

void DBGrid::clearColumns() {
    model_->setColumns({});
    columns_.clear();
    summaries_.clear();
    forgetTextWidths();
    pendingColumn_ = -1;
    updateGeometries();
    footer_->update();
}

int DBGrid::addBand(const QString& caption) {
    bands_ << caption;
    header_->updateGeometry();
    updateGeometries();
    header_->viewport()->update();
    return static_cast<int>(bands_.size()) - 1;
}

QString DBGrid::bandCaption(int band) const {
    return band >= 0 && band < bands_.size() ? bands_.at(band) : QString();
}

void DBGrid::setBandCaption(int band, const QString& caption) {
    if (band < 0 || band >= bands_.size()) return;
    bands_[band] = caption;
    header_->viewport()->update();
}

void DBGrid::setHeaderAlignment(Qt::Alignment alignment) {
    header_->setDefaultAlignment(alignment);
    header_->viewport()->update();
}

void DBGrid::columnChanged(int index) {
    if (index >= 0 && index < textNeed_.size()) textNeed_[index] = -1;
    applyColumn(index);
    if (currentIndex().isValid() && currentIndex().column() == index && !isFocusable(index))
        setCurrentColumnIndex(index);
    header_->updateGeometry();
    updateGeometries();
    viewport()->update();
    header_->viewport()->update();
    footer_->update();
}

void DBGrid::applyColumn(int index) {
    if (index < 0 || index >= columnCount()) return;
    const GridColumn& c = *columns_.at(index);
    if (isColumnHidden(index) == c.visible()) setColumnHidden(index, !c.visible());
    if (!fitToWidth_ && c.width() > 0 && columnWidth(index) != c.width()) setColumnWidth(index, c.width());
}

// --- footer

void DBGrid::setFooterSummary(int column, const QString& format) {
    if (column < 0 || column >= columnCount()) return;
    summaries_[column] = format;
    updateGeometries();
    footer_->update();
}

QString DBGrid::footerSummary(int column) const {
    return column >= 0 && column < summaries_.size() ? summaries_.at(column) : QString();
}

QString DBGrid::footerText(int column) const {
    const QString format = footerSummary(column);
    return format.isEmpty() ? QString() : formatNumber(format, model_->rowCount());
}

bool DBGrid::footerVisible() const {
    for (const QString& s : summaries_)
        if (!s.isEmpty()) return true;
    return false;
}

QWidget* DBGrid::footer() const {
    return footer_;
}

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

// --- options

void DBGrid::setReadOnly(bool readOnly) {
    model_->setReadOnly(readOnly);
}

bool DBGrid::isReadOnly() const {
    return model_->isReadOnly();
}

void DBGrid::setRowSelect(bool wholeRows) {
    setSelectionBehavior(wholeRows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    const QModelIndex current = currentIndex();
    if (current.isValid())
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | rowSelection());
}

bool DBGrid::rowSelect() const {
    return selectionBehavior() == QAbstractItemView::SelectRows;
}

void DBGrid::fitColumnsToWidth(bool on) {
    fitToWidth_ = on;
    header_->setSectionResizeMode(on ? QHeaderView::Fixed : QHeaderView::Interactive);
    if (!on)
        for (int c = 0; c < columnCount(); ++c) applyColumn(c);
    updateGeometries();
}

void DBGrid::setRowColors(const QColor& even, const QColor& odd) {
    evenRow_ = even;
    oddRow_ = odd;
    QPalette pal = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, even);
        pal.setColor(group, QPalette::AlternateBase, odd);
    }
    setPalette(pal);
    viewport()->update();
}

void DBGrid::setCellColorHook(CellColorHook hook) {
    hook_ = std::move(hook);
    viewport()->update();
}

void DBGrid::setTextColorHook(TextColorHook hook) {
    textHook_ = std::move(hook);
    viewport()->update();
}

std::optional<QColor> DBGrid::textColor(int row) const {
    if (!textHook_) return std::nullopt;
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

// --- current cell

QItemSelectionModel::SelectionFlags DBGrid::rowSelection() const {
    return selectionBehavior() == QAbstractItemView::SelectRows ? QItemSelectionModel::Rows
                                                                : QItemSelectionModel::NoUpdate;
}

bool DBGrid::isFocusable(int column) const {
    return column >= 0 && column < columnCount() && columns_.at(column)->focusable() &&
           !isColumnHidden(column);
}

int DBGrid::focusableFrom(int column, int step, bool wrap) const {
    const int n = columnCount();
    if (n == 0) return -1;
    int c = column;
    for (int i = 0; i < n; ++i) {
        if (wrap) c = ((c % n) + n) % n;
        if (c < 0 || c >= n) return -1;
        if (isFocusable(c)) return c;
        c += step;
    }
    return -1;
}

int DBGrid::currentColumnIndex() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.column() : pendingColumn_;
}

void DBGrid::setCurrentColumnIndex(int column) {
    const int target = focusableFrom(column, 1, true);
    if (target < 0) return;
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
    setCurrentColumnIndex(from < 0 ? 0 : from + 1);
}

void DBGrid::moveToNextRow() {
    guarded(this, [this] {
        if (!dataSet_ || !dataSet_->active()) return;
        const int next = dataSet_->currentRow() + 1;
        if (next < dataSet_->recordCount()) dataSet_->setCurrentRow(next);
    });
}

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

void DBGrid::followDataSet() {
    if (state() == QAbstractItemView::EditingState && model_->isWriting()) {
        // The dataset moved while a cell editor is handing over its text (an after-post handler
        // going to the next row): the grid follows once the editor has closed.
        if (!followPending_) {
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
    if (current.isValid() && current.row() == row) return;
    int column = current.isValid() ? current.column() : (pendingColumn_ >= 0 ? pendingColumn_ : 0);
    if (!isFocusable(column)) {
        const int focusable = focusableFrom(column, 1, true);
        if (focusable >= 0) column = focusable;
    }
    if (column < 0 || column >= columnCount()) return;
    QScopedValueRollback<bool> guard(syncing_, true);
    const QModelIndex target = model_->index(row, column);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | rowSelection());
    scrollTo(target);
}

void DBGrid::flushFollow() {
    if (!followPending_) return;
    followPending_ = false;
    followDataSet();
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

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (syncing_ || !current.isValid()) return;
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
            if (column < 0 && row + 1 < model_->rowCount())
                return model_->index(row + 1, focusableFrom(0, 1, false));
            break;
        case MovePrevious:
            column = focusableFrom(moved.column(), -1, false);
            if (column < 0 && row > 0)
                return model_->index(row - 1, focusableFrom(columnCount() - 1, -1, false));
            break;
        default:
            column = current.isValid() && isFocusable(current.column())
                         ? current.column()
                         : focusableFrom(moved.column(), 1, true);
    }
    if (column < 0) return current;
    return model_->index(row, column);
}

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
    const QModelIndex hit = indexAt(event->position().toPoint());
    QTableView::mouseDoubleClickEvent(event);
    if (!hit.isValid() || model_->rowCount() == 0 || !dataSet_ || !dataSet_->active()) return;
    if (dataSet_->currentRow() != hit.row()) return;  // the move to the row was refused
    const int row = hit.row();
    guarded(this, [&] { emit rowDoubleClicked(row); });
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
