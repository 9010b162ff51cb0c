#pragma once
// The one error type of the database layer: the server's message, its error number and the
// statement that failed. A statement stopped on request is an error too, marked as cancelled.

#include <QString>

#include <stdexcept>

class DbError : public std::runtime_error {
public:
    DbError(const QString& message, unsigned errorNumber = 0, const QString& sql = {}, bool cancelled = false);
    QString message() const { return message_; }
    unsigned errorNumber() const { return errorNumber_; }
    QString sql() const { return sql_; }
    // The statement was stopped because someone asked for it, not because it failed.
    bool cancelled() const { return cancelled_; }
    // The server the error came from ("servidor central (host)"); empty for the program's own errors.
    QString server() const { return server_; }
    // The connection was lost with the statement: the session and its temporary tables are gone.
    bool connectionLost() const { return connectionLost_; }
    DbError& fromServer(const QString& server, bool connectionLost);

    static DbError cancellation(const QString& sql = {});

private:
    QString message_;
    unsigned errorNumber_;
    QString sql_;
    bool cancelled_;
    QString server_;
    bool connectionLost_ = false;
};

// "Campo <name> não encontrado": a column that a result or a rule needs and the table lacks (each
// layer throws it as its own error).
QString missingFieldText(const QString& name);
