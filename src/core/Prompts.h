#pragma once
// How logic tells the technician something or asks a yes/no question. The windows show message
// boxes; tests and benchmarks give their own. Logic never reaches a message box itself.

#include <QString>

class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void inform(const QString& text) = 0;
    virtual void reportError(const QString& text) = 0;
    // True on Yes.
    virtual bool confirm(const QString& question) = 0;
};
