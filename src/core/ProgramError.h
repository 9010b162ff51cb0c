#pragma once
// The one error type of the program's own failures (beside DbError, which carries a server's): a
// Portuguese text for the technician.

#include <QString>

#include <stdexcept>

class ProgramError : public std::runtime_error {
public:
    explicit ProgramError(const QString& message) : std::runtime_error(message.toStdString()) {}
};
