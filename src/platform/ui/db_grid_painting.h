#pragma once

// The parts a DBGrid paints with, made by its constructor (db_grid_painting.cpp); not part of the
// platform's interface: the delegate that paints its cells and the footer row under its records.

class QStyledItemDelegate;
class QWidget;

namespace platform::ui {

class DBGrid;

QStyledItemDelegate* newGridDelegate(DBGrid* grid);
QWidget* newGridFooter(DBGrid* grid);

}  // namespace platform::ui
