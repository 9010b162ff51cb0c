/*
 * Turns the typed code into a number and sorts the service's answer into three kinds.
 */
#include "LoginRules.h"

#include "Utils.h"

qint32 employeeIdFromText(const QString& text) { return integerFromText(text); }

LoginAnswer classifyLoginAnswer(const QString& answer, const QString& typedCode)
{
    if (answer.size() > 8)
        return LoginAnswer::ServiceMessage;
    return answer == typedCode ? LoginAnswer::Success : LoginAnswer::Ignored;
}
