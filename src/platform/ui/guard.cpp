#include "platform/ui/guard.h"

#include "platform/db/log.h"
#include "platform/ui/message_box.h"
#include "platform/ui/worker.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <QtDebug>

namespace platform::ui {

namespace {
ExceptionHandler& installed() {
    static ExceptionHandler handler;
    return handler;
}

void defaultHandler(QObject* sender, const Error& error) {
    QWidget* parent = qobject_cast<QWidget*>(sender);
    if (parent) parent = parent->window();
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), error.message(), QMessageBox::Ok,
                        parent);
        box.exec();
    } else {
        qWarning().noquote() << error.message();
    }
}
}  // namespace

void setExceptionHandler(ExceptionHandler handler) {
    installed() = std::move(handler);
}

bool hasExceptionHandler() {
    return static_cast<bool>(installed());
}

void handleException(QObject* sender, const Error& error) {
    if (!onUiThread()) {
        // The handler shows windows: it runs on the user-interface thread, once, with a copy of the
        // error; the sender is passed on only while it still exists.
        QPointer<QObject> from(sender);
        postToUiThread([from, error] { handleException(from.data(), error); });
        return;
    }
    if (!error.isInput())
        qCCritical(log::ui).noquote() << "error shown to the user:" << log::errorText(error);
    try {
        if (error.isInput()) {
            // A refused input is no failure of the system: its message says what is wrong.
            QWidget* parent = qobject_cast<QWidget*>(sender);
            showWarning(parent ? parent->window() : nullptr, error.message());
        } else if (installed())
            installed()(sender, error);
        else
            defaultHandler(sender, error);
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        qWarning().noquote() << "exception handler failed:" << e.what();
    } catch (...) {
        qWarning() << "exception handler failed";
    }
}

void guarded(QObject* sender, const std::function<void()>& body) {
    try {
        body();
    } catch (const SilentAbort&) {
    } catch (const Error& e) {
        handleException(sender, e);
    } catch (const std::exception& e) {
        handleException(sender, Error(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        handleException(sender, Error(QStringLiteral("Unknown error")));
    }
}

}  // namespace platform::ui
