/*
 * Every box goes through showMessage, which calls the hook kept in a function-local static.
 * setMessageHook swaps that hook, and runCommand sends any exception to the general error display.
 */
#include "Messages.h"

#include "Utils.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <utility>

namespace {

MessageHook& currentHook()
{
    // Built on first use, so a hook can be set from any static initialiser without an order
    // problem.
    static MessageHook hook;
    return hook;
}

QString applicationTitle()
{
    const QString path = QCoreApplication::applicationFilePath();
    // The executable's name without its extensions, or a fixed name when Qt reports no path.
    return path.isEmpty() ? QStringLiteral("tessivar") : QFileInfo(path).completeBaseName();
}

}  // namespace

// The old hook is returned so that a test can put it back when it is done.
MessageHook setMessageHook(MessageHook hook) { return std::exchange(currentHook(), std::move(hook)); }

bool showMessage(const MessageRequest& request)
{
    // Without a hook (no screen, no recorder) the default answer is No for questions.
    return currentHook() ? currentHook()(request) : request.buttons == MessageButtons::Ok;
}

void showError(const QString& message) { showMessage({QStringLiteral("Erro"), message, MessageIcon::Error}); }

void showInfo(const QString& message)
{
    showMessage({QStringLiteral("Informação"), message, MessageIcon::Information});
}

bool askConfirmation(const QString& message)
{
    return showMessage({QStringLiteral("Confirmação"), message, MessageIcon::Question, MessageButtons::YesNo});
}

QString generalErrorText(const QString& message)
{
    // A plain character comparison: "Falhou" ends in 'u' and becomes "Falhou."; "Falhou!" and
    // "Falhou." end in characters that sort at or before '.', so they stay as they are; an empty
    // text stays empty.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showGeneralError(const std::exception_ptr& error)
{
    showMessage({applicationTitle(), generalErrorText(errorText(error)), MessageIcon::Error});
}

bool runCommand(const std::function<void()>& command)
{
    try {
        command();
        return true;
    } catch (...) {
        showGeneralError(std::current_exception());
        return false;
    }
}

