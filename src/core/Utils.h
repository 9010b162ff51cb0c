#pragma once
// Message boxes, the general error display and version texts shared by every window.
// The boxes go through one replaceable hook so that tests record and answer them.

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

// An error's text as the technician reads it: a server's error names the server.
QString errorText(const std::exception& error);

// The general error display: the application's title, the error icon, and the error's text with
// "." appended when its last character sorts after ".".
void showGeneralError(const std::exception& error);
QString generalErrorText(const QString& message);

// Runs one command of a window; an error ends the command and is shown by the general display.
// Returns false when the command ended in error.
bool runCommand(const std::function<void()>& command);

// The file version of the given file ("" = this executable) as four numbers, or "" without one.
QString fileVersionText(const QString& filePath = {});

// A signed 32-bit decimal integer: an optional sign and ASCII digits, nothing else. Fails with
// "'<text>' is not a valid integer value" otherwise.
qint32 integerFromText(const QString& text);

// The version text of a "versao" value: digits only, left-filled with "0" to 10, four groups of
// three, each written as a decimal number.
QString serverVersionText(const QString& versao);
