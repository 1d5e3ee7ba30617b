#pragma once

#include <QObject>
#include <functional>

#include "platform/db/errors.h"

namespace platform::ui {

// The application-wide exception handler: receives every error that escapes an event handler of
// a screen. Installed once the library is synchronised with its host; before that an escaping
// error is shown in a plain critical message box.
using ExceptionHandler = std::function<void(QObject* sender, const Error& error)>;

void setExceptionHandler(ExceptionHandler handler);
bool hasExceptionHandler();

// Runs one event handler's body. An exception that escapes it reaches the exception handler
// exactly once, except a refused input (Error::isInput()), whose message is shown as a warning;
// SilentAbort ends the action quietly; nothing ever escapes to Qt (a failure of the exception
// handler itself is swallowed and logged).
void guarded(QObject* sender, const std::function<void()>& body);

// Hands an error to the exception handler as if it had escaped an event handler of sender.
void handleException(QObject* sender, const Error& error);

// A slot functor for QObject::connect that runs body through guarded().
template <typename Fn>
auto guardedSlot(QObject* sender, Fn body) {
    return [sender, body](auto&&...) { guarded(sender, body); };
}

}  // namespace platform::ui
