#pragma once
// Records every message box instead of showing it, and answers questions from a queue.

#include "Prompts.h"
#include "QtPrinters.h"
#include "Messages.h"

#include <QList>
#include <QStringList>

// What logic is given as its prompts lands in the same record, as the boxes a window would show.
class MessageRecorder : public Prompts {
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

    void inform(const QString& text) override;
    void reportError(const QString& text) override;
    bool confirm(const QString& question) override;

private:
    bool record(const MessageRequest& request);

    QList<MessageRequest> messages_;
    QList<bool> answers_;
    MessageHook previous_;
};
