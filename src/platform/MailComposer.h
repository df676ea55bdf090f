#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quelvar {

struct MailMessage {
    // Empty: the user fills it in.
    QString recipient;
    QString subject;
    QString body;
    // Absolute paths of files to attach.
    QStringList attachments;
};

// Hands a new message to the user's mail program, for the user to review and send. Main thread.
class MailComposer {
public:
    virtual ~MailComposer() = default;

    // Whether a mail program may take `message` now.
    virtual bool canCompose(const MailMessage& message) const = 0;
    // Hands the message over; `done` follows on the main thread with whether a mail program took
    // it (the desktop may turn out to have none). Where that cannot be known at once, `done(true)`
    // follows when the mail program seems to have it, and `done(false)` follows later should it
    // fail after all: the last answer holds. There are never more than these two answers.
    virtual void compose(const MailMessage& message, std::function<void(bool taken)> done) = 0;
};

} // namespace quelvar
