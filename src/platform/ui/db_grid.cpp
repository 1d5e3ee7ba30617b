// The DBGrid and its columns: the grid's set-up over a table model of its data set, the columns
// and bands it shows, its options, and the texts of the grid suite (GridTexts). How it looks is in
// db_grid_painting.cpp, its current cell and keys in db_grid_keys.cpp, the cell editor in
// db_grid_editing.cpp, the footer's place and the columns' widths in db_grid_fitting.cpp.

#include "platform/ui/db_grid.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "platform/ui/db_grid_painting.h"

namespace platform::ui {

// ---------------------------------------------------------------------------------------------
// GridTexts

namespace {
// Built on first use and empty until setTranslator runs, so a translator may be installed even
// before main without depending on the order of static initialisation.
GridTexts::Translator& translator() {
    static GridTexts::Translator installed;
    return installed;
}
}  // namespace

// The parameter hides the free function translator() here, hence the fully qualified call on its
// left-hand side.
void GridTexts::setTranslator(Translator translator) {
    ::platform::ui::translator() = std::move(translator);
}

// Compares the characters, not the pointers, so an id built elsewhere matches too. An unknown id
// gives a null string.
QString GridTexts::builtIn(const char* id) {
    if (qstrcmp(id, kNoData) == 0) return QStringLiteral("<Nenhum registro para exibir>");
    return {};
}

// Nothing is cached: the translator is asked on every call and gets the built-in text as its
// second argument. An empty answer counts as "no translation", so a translator only has to know
// the ids it wants to change.
QString GridTexts::text(const char* id) {
    const QString own = builtIn(id);
    if (!translator()) return own;
    const QString translated = translator()(QLatin1String(id), own);
    return translated.isEmpty() ? own : translated;
}

// ---------------------------------------------------------------------------------------------
// GridColumn

ColumnBinding GridColumn::binding() const {
    // Returns a copy. The model holds the binding, so index_ has to stay equal to the column's
    // position in the model.
    return grid_->model_->column(index_);
}

// The model takes the binding first, because columnChanged then lays out and repaints the grid
// from what the model holds.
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

// Like the other setters of binding fields, this copies the whole binding, changes one member and
// writes it back, so the remaining members keep their values.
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

// Visibility lives in this object, not in the model's binding; columnChanged carries it over to
// the header section.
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

// A negative width is stored as 0, which applyColumn takes as "no width of its own" and does not
// push to the section.
GridColumn& GridColumn::setWidth(int width) {
    width_ = std::max(0, width);
    grid_->columnChanged(index_);
    return *this;
}

// The index is stored unchecked.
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
// DBGrid

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent),
      model_(new DataSetTableModel(this)),
      header_(new BandedHeader(this)),
      footer_(newGridFooter(this)) {
    // A failed cell write is reported with the grid as sender instead of its inner model.
    model_->setErrorSender(this);
    setHorizontalHeader(header_);
    // Slots run in the order they were connected. Setting the model before the connects below lets
    // the view handle each model signal first, so the grid's own handlers find it already up to
    // date.
    setModel(model_);
    setItemDelegate(newGridDelegate(this));

    // Though hidden, the vertical header still decides the row heights, which is why the font
    // sizes are set on it.
    verticalHeader()->hide();
    sizeRowsToFont();
    header_->setSectionsClickable(false);
    header_->setHighlightSections(false);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // CurrentChanged is left out, so merely moving to a cell opens no editor.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setAlternatingRowColors(true);

    evenRow_ = QColor(Qt::white);
    oddRow_ = QColor(0xF1, 0xF0, 0xED);
    QPalette pal = palette();
    // All three groups are set so that the selection and row shades look the same when the grid
    // loses focus or is disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Highlight, selectionColor());
        pal.setColor(group, QPalette::HighlightedText, QColor(Qt::white));
        pal.setColor(group, QPalette::Base, evenRow_);
        pal.setColor(group, QPalette::AlternateBase, oddRow_);
    }
    setPalette(pal);

    footer_->hide();
    // The footer is a separate widget that Qt does not repaint with the header, so resizing,
    // moving or scrolling columns has to trigger it.
    connect(header_, &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
    connect(header_, &QHeaderView::sectionMoved, footer_, qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    // The widths the texts need are measured again when the rows change: all of them after a
    // reset, those in view after a change of cells or rows.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { measuredTop_ = -1; });
    // Rows added below the measured ones leave the measurement valid: with measuredBottom_ at 19,
    // an insertion at 20 keeps it and one at 5 discards it.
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
    // Hidden state and widths belong to the GridColumn objects, so they are applied to the
    // sections again before the grid goes to the dataset's current row.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        forgetTextWidths();
        for (int c = 0; c < columnCount(); ++c) applyColumn(c);
        followDataSet();
        footer_->update();
    });
}

DBGrid::~DBGrid() = default;

// A font 16 pixels high gives rows of 22 pixels and a minimum of 18.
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

DataSet* DBGrid::dataSet() const {
    return dataSet_;
}

// The old dataset's connection and hook are dropped before the new ones are added, so setting the
// same dataset twice does not double them. dataSet_ is a QPointer: it is null if the old dataset
// was destroyed, and the removal is skipped. A null argument leaves the grid unbound. The hook
// passes false because a post is already under way and must not be started again.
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

// The model and columns_ grow together, which keeps index and position equal. Each column is held
// by pointer, so the returned reference survives later additions and ends with clearColumns. Plain
// new is used because make_unique cannot reach the private constructor.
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

// With several columns on one field the first is returned; nullptr when there is none.
GridColumn* DBGrid::columnByFieldName(const QString& fieldName) {
    const int c = model_->columnOfField(fieldName);
    return c < 0 ? nullptr : columns_.at(c).get();
}

// Destroys the GridColumn objects, so references from addColumn or column must not be used
// afterwards. Bands stay.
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

// Any index outside the list, including the -1 of a column without a band, gives an empty string.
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

// Only this column's measured text width is discarded. If the change left the current cell on a
// column that can no longer hold it, setting that same index again moves the current cell on to
// the next column that can.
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

// Sections are touched only where they differ, which avoids needless resize signals. While columns
// are fitted to the grid, width() is a share rather than a pixel size and must not be set here.
void DBGrid::applyColumn(int index) {
    if (index < 0 || index >= columnCount()) return;
    const GridColumn& c = *columns_.at(index);
    if (isColumnHidden(index) == c.visible()) setColumnHidden(index, !c.visible());
    if (!fitToWidth_ && c.width() > 0 && columnWidth(index) != c.width()) setColumnWidth(index, c.width());
}

// --- options

void DBGrid::setReadOnly(bool readOnly) {
    model_->setReadOnly(readOnly);
}

bool DBGrid::isReadOnly() const {
    return model_->isReadOnly();
}

// Changing the behaviour does not alter what is already selected, so the current cell is selected
// again, now as a row or a single cell.
void DBGrid::setRowSelect(bool wholeRows) {
    setSelectionBehavior(wholeRows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    const QModelIndex current = currentIndex();
    if (current.isValid())
        selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | rowSelection());
}

bool DBGrid::rowSelect() const {
    return selectionBehavior() == QAbstractItemView::SelectRows;
}

// Fixed sections cannot be dragged by the user. Switching off clears fitToWidth_ first, since
// applyColumn sets the columns' own widths only then.
void DBGrid::fitColumnsToWidth(bool on) {
    fitToWidth_ = on;
    header_->setSectionResizeMode(on ? QHeaderView::Fixed : QHeaderView::Interactive);
    if (!on)
        for (int c = 0; c < columnCount(); ++c) applyColumn(c);
    updateGeometries();
}

}  // namespace platform::ui
