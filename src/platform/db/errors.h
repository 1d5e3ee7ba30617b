#pragma once

#include <QString>
#include <exception>

namespace platform {

// The one exception type of every failure the library raises: database errors carry the
// server's own message text, the library's own conditions carry their Portuguese texts.
class Error : public std::exception {
public:
    explicit Error(QString message, QString sqlState = {})
        : message_(std::move(message)), sqlState_(std::move(sqlState)) {
        utf8_ = message_.toUtf8();
    }
    const QString& message() const noexcept { return message_; }
    // Five-character SQLSTATE of a database error; empty for the library's own errors.
    const QString& sqlState() const noexcept { return sqlState_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QString sqlState_;
    QByteArray utf8_;
};

// Ends the current action without any message (the classic "Abort"). Raised after a warning has
// been shown, or by a before-post handler that refuses the post.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace platform
