#pragma once

#include "foundation/Logger.h"
#include "platform/MailComposer.h"

namespace quelvar {

// Composes through xdg-email, which opens the desktop's mail program with the message. Without
// xdg-email on PATH no message can be composed. xdg-email may wait for the mail program it
// starts, so it is started detached and never waited for.
class XdgEmailComposer final : public MailComposer {
public:
    // `program` overrides the lookup on PATH (tests).
    explicit XdgEmailComposer(QString program = {});

    bool canCompose(const MailMessage& message) const override;
    bool compose(const MailMessage& message) override;

    static QStringList arguments(const MailMessage& message);

private:
    QString program() const;

    const QString m_program;
    Logger m_log{QStringLiteral("BugReport")};
};

} // namespace quelvar
