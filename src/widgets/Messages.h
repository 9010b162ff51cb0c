#pragma once
// The program's message boxes and the general error display, for the windows. The boxes go
// through one replaceable hook so that tests record and answer them; logic never calls these (it
// is given Prompts).

#include <QString>

#include <exception>
#include <functional>

class QObject;

enum class MessageIcon { Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };

struct MessageRequest {
    QString title;
    QString text;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    QObject* owner = nullptr;  // the window that owns the box; none for application-modal
};

// Shows the box and returns true when it was answered with Yes (or OK).
using MessageHook = std::function<bool(const MessageRequest&)>;

// Installs the hook and returns the previous one.
MessageHook setMessageHook(MessageHook hook);
bool showMessage(const MessageRequest& request);

void showError(const QString& message);
void showInfo(const QString& message);
bool askConfirmation(const QString& message);

// The general error display: the application's title, the error icon, and the error's text with
// "." appended when its last character sorts after ".".
void showGeneralError(const std::exception_ptr& error);
QString generalErrorText(const QString& message);

// Runs one command of a window; an error ends the command and is shown by the general display.
// Returns false when the command ended in error.
bool runCommand(const std::function<void()>& command);

