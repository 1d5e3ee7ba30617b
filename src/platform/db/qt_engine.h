#pragma once

// The engine for Qt's other SQL drivers (qt_engine.cpp), for engine.cpp; not part of the
// platform's interface (createQtEngine in engine.h borrows a host's connection).

#include "platform/db/engine.h"

namespace platform {

// Opens a connection of its own through the Qt driver the parameters name; raises platform::Error
// with the driver's message on failure.
std::unique_ptr<Engine> openQt(const ConnectionParams& params);

}  // namespace platform
