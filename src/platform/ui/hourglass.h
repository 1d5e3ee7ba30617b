#pragma once

#include <QApplication>

namespace platform::ui {

// Shows the wait cursor for the lifetime of the object (also when the scope is left by an
// exception). Nested hourglasses stack: the cursor comes back when the outermost one ends.
class HourglassCursor {
public:
    HourglassCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourglassCursor() { QApplication::restoreOverrideCursor(); }
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};

}  // namespace platform::ui
