#pragma once

#include <QStringList>

#include "platform/db/dialect.h"

namespace platform {

// The statement catalog: every statement the library sends has a name ("area/name") and one
// text per dialect, compiled into the library as resources under ":/sql/<dialect>/".
class Statements {
public:
    // The statement's lines; raises platform::Error when the dialect has no such statement.
    static QStringList lines(const Dialect& dialect, const QString& name);
    static bool exists(const Dialect& dialect, const QString& name);
    // Every statement name of a dialect, sorted.
    static QStringList names(const Dialect& dialect);
};

}  // namespace platform
