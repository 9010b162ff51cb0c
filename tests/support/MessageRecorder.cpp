#include "MessageRecorder.h"

MessageRecorder::MessageRecorder()
{
    previous_ = setMessageHook([this](const MessageRequest& request) {
        messages_.append(request);
        if (request.buttons == MessageButtons::Ok)
            return true;
        return answers_.isEmpty() ? false : answers_.takeFirst();
    });
}

MessageRecorder::~MessageRecorder() { setMessageHook(previous_); }

QStringList MessageRecorder::texts() const
{
    QStringList result;
    for (const MessageRequest& message : messages_)
        result << message.text;
    return result;
}
