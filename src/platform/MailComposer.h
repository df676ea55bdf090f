#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quelvar {

struct MailMessage {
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
    // Hands the message over; `done` follows once, on the main thread, with whether a mail
    // program took it (the desktop may turn out to have none).
    virtual void compose(const MailMessage& message, std::function<void(bool taken)> done) = 0;
};

} // namespace quelvar
