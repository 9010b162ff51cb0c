#pragma once
// The one error type of the program's own failures (beside DbError, which carries a server's): a
// Portuguese text for the technician. A rule of the program that refuses something throws it,
// even when the refused value came from a server or the configuration file.

#include <QString>

#include <stdexcept>

class ProgramError : public std::runtime_error {
public:
    explicit ProgramError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};
