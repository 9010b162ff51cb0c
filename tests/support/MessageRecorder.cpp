/*
 * Installs itself as the message hook for its lifetime and puts the previous hook back when
 * destroyed. Every request, whether it comes through the hook or through the Prompts calls, is
 * appended to messages_. Ok-only boxes answer true, and Yes/No questions take the next queued
 * answer.
 */
#include "MessageRecorder.h"

MessageRecorder::MessageRecorder()
{
    previous_ = setMessageHook([this](const MessageRequest& request) { return record(request); });
}

bool MessageRecorder::record(const MessageRequest& request)
{
    messages_.append(request);
    if (request.buttons == MessageButtons::Ok)
        return true;
    // If the queue is empty the answer is No. For example, after answerNext(true), two confirms
    // return true and then false.
    return answers_.isEmpty() ? false : answers_.takeFirst();
}

void MessageRecorder::inform(const QString& text)
{
    record({QStringLiteral("Informação"), text, MessageIcon::Information});
}

void MessageRecorder::reportError(const QString& text) { record({QStringLiteral("Erro"), text, MessageIcon::Error}); }

bool MessageRecorder::confirm(const QString& question)
{
    return record({QStringLiteral("Confirmação"), question, MessageIcon::Question, MessageButtons::YesNo});
}

MessageRecorder::~MessageRecorder() { setMessageHook(previous_); }

QStringList MessageRecorder::texts() const
{
    QStringList result;
    for (const MessageRequest& message : messages_)
        result << message.text;
    return result;
}
