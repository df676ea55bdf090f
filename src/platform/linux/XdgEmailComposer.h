#pragma once

#include "foundation/Logger.h"
#include "platform/MailComposer.h"

namespace quelvar {

// Composes through xdg-email, which opens the desktop's mail program with the message. Without
// xdg-email on PATH no message can be composed. xdg-email may wait for the mail program it
// starts: it is never waited for on the main thread. A clean exit means a mail program took the
// message, an exit with an error that none did (a desktop without one). Still running after the
// settle time, it has seemingly started the mail program it waits for: that answers "taken", and
// an exit with an error after that (a slow start under load that fails after all) answers again,
// "not taken", so that the user is never left with nothing on screen.
class XdgEmailComposer final : public MailComposer {
public:
    // `program` overrides the lookup on PATH (tests).
    explicit XdgEmailComposer(QString program = {}, int settleMs = 5000);

    bool canCompose(const MailMessage& message) const override;
    void compose(const MailMessage& message, std::function<void(bool)> done) override;

    static QStringList arguments(const MailMessage& message);

private:
    QString program() const;

    const QString m_program;
    const int m_settleMs;
    Logger m_log{QStringLiteral("BugReport")};
};

} // namespace quelvar
