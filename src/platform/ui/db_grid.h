#pragma once

#include <QColor>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/ui/dataset_model.h"

namespace platform::ui {

class DBGrid;

// The grid kit's own texts (what a grid shows of its own, not the screen's captions), by the ids of
// the classic grid suite's localiser, each with its built-in Portuguese. A localiser installed with
// setTranslator replaces them; grids show the new texts from their next painting.
class GridTexts {
public:
    // Shown in an empty grid.
    static constexpr const char* kNoData = "scxGridNoDataInfoText";

    using Translator = std::function<QString(const QString& id, const QString& builtIn)>;
    static void setTranslator(Translator translator);  // an empty function: the built-in texts
    static QString text(const char* id);
    static QString builtIn(const char* id);
};

// One column of a DBGrid, as returned by DBGrid::addColumn. Every setter takes effect at once
// (also at run time) and returns the column, so settings chain:
//   grid->addColumn("Quantidade Conferida",
//   "QUANTIDADE_CONFERIDA").setEditableColor(yellow).setReadOnlyColor(grey);
class GridColumn {
public:
    int index() const { return index_; }

    QString caption() const;
    GridColumn& setCaption(const QString& caption);
    QString fieldName() const;
    // Binds the column to another field (empty: to none; its cells are then empty).
    GridColumn& setFieldName(const QString& fieldName);

    // A read-only column takes no typing and no toggling.
    bool readOnly() const;
    GridColumn& setReadOnly(bool readOnly);
    bool visible() const { return visible_; }
    GridColumn& setVisible(bool visible);
    // Cells show a check box: value 1 ticked, 0 not; a click posts 1 or 0 at once.
    bool checkBox() const;
    GridColumn& setCheckBox(bool checkBox);
    // A column that is not focusable never holds the current cell: moving the current cell skips
    // it, and a click on it makes the row current but leaves the current column where it was.
    bool focusable() const { return focusable_; }
    GridColumn& setFocusable(bool focusable);
    // Width in pixels (0: the grid's default). With columns fitted to the grid's width it is the
    // column's share of that width.
    int width() const { return width_; }
    GridColumn& setWidth(int width);
    Qt::Alignment alignment() const;
    GridColumn& setAlignment(Qt::Alignment alignment);
    // Index of the band the column sits under (DBGrid::addBand), -1 for none.
    int band() const { return band_; }
    GridColumn& setBand(int band);

    // The two looks of a column: the background of its cells while it is editable and while it
    // is read-only (an invalid colour leaves the grid's row shades). The look follows readOnly().
    QColor editableColor() const { return editableColor_; }
    GridColumn& setEditableColor(const QColor& color);
    QColor readOnlyColor() const { return readOnlyColor_; }
    GridColumn& setReadOnlyColor(const QColor& color);
    // The background the column's cells have now (invalid: the row shade).
    QColor background() const { return readOnly() ? readOnlyColor_ : editableColor_; }
    // Background of the column's header section.
    QColor headerColor() const;
    GridColumn& setHeaderColor(const QColor& color);

    // Typed text goes to this function instead of the field (see ColumnBinding::editValueChanged).
    GridColumn& setEditValueChanged(std::function<void(const QString& text)> handler);

private:
    friend class DBGrid;
    GridColumn(DBGrid* grid, int index) : grid_(grid), index_(index) {}
    ColumnBinding binding() const;
    void setBinding(const ColumnBinding& binding);

    DBGrid* grid_;
    int index_;
    bool visible_ = true;
    bool focusable_ = true;
    int width_ = 0;
    int band_ = -1;
    QColor editableColor_;
    QColor readOnlyColor_;
};

// The column header of a DBGrid: one row of column captions, and above it, once the grid has
// bands, a row of band captions, each spanning the columns that sit under it. A column under no
// band has its caption over both rows. Bands follow the columns: widths, hidden columns, moved
// sections and horizontal scrolling.
class BandedHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit BandedHeader(DBGrid* grid);

    bool hasBands() const;
    // Height of the band row (0 without bands).
    int bandRowHeight() const;
    // The band caption areas of a band, in the header's viewport coordinates, left to right: one
    // rectangle for every run of adjacent visible columns under the band.
    QVector<QRect> bandRects(int band) const;
    // The bounding rectangle of bandRects(band); empty when none of its columns is visible.
    QRect bandRect(int band) const;
    // The band whose caption is at pos (viewport coordinates), -1 for none.
    int bandAt(const QPoint& pos) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    DBGrid* grid_;
};

// A data grid over a dataset: QTableView with the classic database-grid behaviour. Usable as a
// promoted widget of Qt Designer.
//
// - Rows are the dataset's records; columns are added with addColumn (caption and field name).
// - The grid's current row is the dataset's current row, both ways: a row chosen in the grid
//   moves the dataset (through the handler guard: when the move fails, e.g. an edit being posted
//   is refused, the error reaches the exception handler and the grid returns to the dataset's
//   row), and moving the dataset moves the grid.
// - Typing into a cell (or toggling a check box) goes through the dataset's edit/post, see
//   DataSetTableModel.
// - While the dataset's controls are disabled the grid follows nothing; enabling them resets the
//   grid from the dataset.
// - Looks: alternating row shades, the selection in dark blue RGB(10, 36, 106) with white text,
//   per-column backgrounds (GridColumn), and a cell colour hook that is painted last: a cell for
//   which the hook gives a colour shows that colour, with normal text, even when selected.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    using CellColorHook = std::function<std::optional<QColor>(int row, int column)>;
    using TextColorHook = std::function<std::optional<QColor>(int row)>;

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;
    using QTableView::edit;

    DataSet* dataSet() const;
    void setDataSet(DataSet* dataSet);
    DataSetTableModel* dataModel() const { return model_; }

    // Columns.
    GridColumn& addColumn(const QString& caption, const QString& fieldName);
    int columnCount() const { return static_cast<int>(columns_.size()); }
    GridColumn& column(int index) { return *columns_.at(index); }
    const GridColumn& column(int index) const { return *columns_.at(index); }
    GridColumn* columnByFieldName(const QString& fieldName);
    // Removes every column (a grid whose columns follow the fields of whatever the dataset opens).
    void clearColumns();

    // Bands: captions above groups of columns (GridColumn::setBand). Returns the band's index.
    int addBand(const QString& caption);
    int bandCount() const { return static_cast<int>(bands_.size()); }
    QString bandCaption(int band) const;
    void setBandCaption(int band, const QString& caption);
    BandedHeader* bandedHeader() const { return header_; }
    void setHeaderAlignment(Qt::Alignment alignment);

    // Footer: a row under the records with summaries under columns. The only summary is the
    // record count, written with a classic number format: text before the number is literal,
    // "0" and "#" are digit places, a "," asks for thousands separators and "." starts the
    // decimals; "Total:,0" with 1234 records gives "Total:1.234" in Brazilian Portuguese (the
    // separators are the workstation's, FormatSettings). An empty format removes the summary; the
    // footer shows while at least one column has one.
    void setFooterSummary(int column, const QString& format);
    QString footerSummary(int column) const;
    QString footerText(int column) const;
    bool footerVisible() const;
    QWidget* footer() const;

    // The whole grid read-only (no cell takes typing or toggling).
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    // The text an empty grid shows in its rows' area (GridTexts::kNoData).
    QString noDataText() const { return GridTexts::text(GridTexts::kNoData); }

    // Whole rows selected (lists) or the current cell only (detail grids).
    void setRowSelect(bool wholeRows);
    bool rowSelect() const;
    // Columns share the grid's width in proportion to their widths, none narrower than its text
    // (its caption and the rows in view): the grid scrolls sideways only when the texts alone are
    // wider than it. The user does not resize them. Only rows in view are measured, never the
    // whole list: a long text further down widens its column when it scrolls into view, and the
    // column keeps that width while the user scrolls on (columns that shrank back would make the
    // list jump under the mouse) until the rows are read again (a new search).
    void fitColumnsToWidth(bool on);
    bool columnsFitWidth() const { return fitToWidth_; }

    // Backgrounds of even and odd rows (0-based: the first row is even).
    void setRowColors(const QColor& even, const QColor& odd);
    QColor evenRowColor() const { return evenRow_; }
    QColor oddRowColor() const { return oddRow_; }
    static QColor selectionColor() { return QColor(10, 36, 106); }
    void setCellColorHook(CellColorHook hook);
    // The colour the hook gives a cell (nullopt without hook or when it gives none; a hook that
    // raises gives none).
    std::optional<QColor> hookColor(int row, int column) const;
    // The text colour of a row that is not selected (the selected row keeps white on dark blue).
    void setTextColorHook(TextColorHook hook);
    // The colour the text hook gives a row (nullopt as for hookColor).
    std::optional<QColor> textColor(int row) const;

    // The current column. Without a current cell (no rows yet) it is the column the current cell
    // will take when rows come, -1 when none was set. Setting a hidden or non-focusable column
    // takes the next focusable visible column to its right, wrapping to the first.
    int currentColumnIndex() const;
    void setCurrentColumnIndex(int column);
    // Moves the current column one focusable column to the right; from the last one back to the first.
    void moveToNextColumn();
    // Moves the dataset (and so the grid) to the next row, if there is one; the current column stays.
    void moveToNextRow();
    // Hands the text of an open cell editor to the dataset through edit/post, as leaving the cell
    // would, and closes the editor; false when no editor is open. Raises platform::Error (a text the
    // field refuses keeps the editor open for a correction).
    bool commitEditor();
    // The open cell editor (nullptr when none) and whether the dataset refused its text as it stands:
    // such an editor stays open, with the current cell on it, until the text is corrected or Esc
    // abandons it; every post of the dataset is refused with it meanwhile.
    QWidget* cellEditor() const { return editor_; }
    bool editorRefused() const { return editor_ && refused_; }

signals:
    // A double click on a record (never when the grid is empty or the click hits no record); the
    // dataset is on that record. Receivers run inside the handler guard.
    void rowDoubleClicked(int row);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void updateGeometries() override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget* editor) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class GridColumn;
    friend class BandedHeader;
    void columnChanged(int index);
    void applyColumn(int index);
    void followDataSet();
    bool handOverEditor(bool post);
    static QString editorText(QWidget* editor);
    bool keepsRefusedText(QWidget* editor) const;
    void sizeRowsToFont();
    void flushFollow();
    bool fitColumns();
    int textWidth(int column);
    void forgetTextWidths();
    QPair<int, int> rowsInView() const;
    int measureRows(int column, int top, int bottom) const;
    void layoutFooter();
    void fixVerticalRange(int value);
    void keepSelectionOnCurrent();
    bool isFocusable(int column) const;
    int focusableFrom(int column, int step, bool wrap) const;
    QItemSelectionModel::SelectionFlags rowSelection() const;

    DataSetTableModel* model_;
    BandedHeader* header_;
    QWidget* footer_;
    std::vector<std::unique_ptr<GridColumn>> columns_;
    QStringList bands_;
    QVector<QString> summaries_;
    QPointer<DataSet> dataSet_;
    QMetaObject::Connection currentConnection_;
    CellColorHook hook_;
    TextColorHook textHook_;
    QColor evenRow_;
    QColor oddRow_;
    bool fitToWidth_ = false;
    bool syncing_ = false;
    bool handingOver_ = false;
    QPointer<QWidget> editor_;
    QPersistentModelIndex editorIndex_;
    bool refused_ = false;
    QString refusedText_;
    bool followPending_ = false;
    bool inGeometries_ = false;
    bool fitting_ = false;
    int pendingColumn_ = -1;
    // Width the rows' texts of each column need (-1: not measured yet) and the rows in view when
    // they were measured.
    QVector<int> textNeed_;
    int measuredTop_ = -1;
    int measuredBottom_ = -1;
};

// A number written with a classic number format (see DBGrid::setFooterSummary).
QString formatNumber(const QString& format, double value);

}  // namespace platform::ui
