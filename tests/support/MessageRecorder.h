#pragma once
// Records every message box instead of showing it, and answers questions from a queue.

#include "QtPrinters.h"
#include "Utils.h"

#include <QList>
#include <QStringList>

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Answers for the next Yes/No questions, in order; unanswered questions get No.
    void answerNext(bool yes) { answers_.append(yes); }

    const QList<MessageRequest>& messages() const { return messages_; }
    QStringList texts() const;
    void clear() { messages_.clear(); }

private:
    QList<MessageRequest> messages_;
    QList<bool> answers_;
    MessageHook previous_;
};
