#pragma once

#include <QString>
#include <exception>

namespace platform {

// The one exception type of every failure the library raises: database errors carry the
// server's own message text, the library's own conditions carry their Portuguese texts. An error
// of a statement also says which statement failed: its catalog name (or the start of its text when
// it was built in code) and, for a cached update, the update statement and the row's key.
class Error : public std::exception {
public:
    explicit Error(QString message, QString sqlState = {})
        : message_(std::move(message)), sqlState_(std::move(sqlState)) {
        utf8_ = message_.toUtf8();
    }
    // A text typed by the user that a field or parameter cannot take ("'abc' não é um valor numérico
    // válido."): its message says what is wrong in the user's words and is shown as it stands,
    // as a warning, never as a failure of the system.
    static Error input(QString message) {
        Error e(std::move(message));
        e.input_ = true;
        return e;
    }
    bool isInput() const noexcept { return input_; }
    const QString& message() const noexcept { return message_; }
    // Five-character SQLSTATE of a database error; empty for the library's own errors.
    const QString& sqlState() const noexcept { return sqlState_; }
    const char* what() const noexcept override { return utf8_.constData(); }

    // The statement that failed; empty when the error came from no statement.
    const QString& statement() const noexcept { return statement_; }
    // Keeps the first statement named: an error passing through several layers names the innermost.
    void setStatement(const QString& statement) {
        if (statement_.isEmpty()) statement_ = statement;
    }
    // Further technical context (the key of the row a cached update wrote).
    const QString& context() const noexcept { return context_; }
    void setContext(const QString& context) {
        if (context_.isEmpty()) context_ = context;
    }
    // The message followed by the statement and the context, for technical texts and logs.
    QString technicalText() const {
        QString text = message_;
        if (!statement_.isEmpty()) text += QStringLiteral("\nStatement: ") + statement_;
        if (!context_.isEmpty()) text += QStringLiteral("\n") + context_;
        return text;
    }

private:
    QString message_;
    QString sqlState_;
    QString statement_;
    QString context_;
    QByteArray utf8_;
    bool input_ = false;
};

// A cached change whose row is no longer as it was read: another user changed it since or, when
// deleted(), removed it. Nothing of that row was written.
class RecordChanged : public Error {
public:
    explicit RecordChanged(bool deleted)
        : Error(deleted
                    ? QStringLiteral("Record/Key deleted.")
                    : QStringLiteral("Couldn't perform the edit because another user changed the record.")),
          deleted_(deleted) {}
    bool deleted() const noexcept { return deleted_; }

private:
    bool deleted_;
};

// Ends the current action without any message (the classic "Abort"). Raised after a warning has
// been shown, or by a before-post handler that refuses the post.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Raised in a worker whose work was stopped from outside (the library is being released, or the
// worker was asked to terminate while it waited): ends the work without a message.
class Interrupted : public std::exception {
public:
    const char* what() const noexcept override { return "Work interrupted"; }
};

}  // namespace platform
