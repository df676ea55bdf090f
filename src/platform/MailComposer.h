#pragma once

#include <QString>
#include <QStringList>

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

    // Whether a mail program can take `message` now.
    virtual bool canCompose(const MailMessage& message) const = 0;
    // False when the message could not be handed over.
    virtual bool compose(const MailMessage& message) = 0;
};

} // namespace quelvar
