#pragma once

#include "platform/MailComposer.h"

#include <QList>

namespace quelvar {

// Records the messages it is given; a test decides whether a mail program is there.
class SimMailComposer final : public MailComposer {
public:
    bool canCompose(const MailMessage&) const override { return m_available; }
    bool compose(const MailMessage& message) override
    {
        m_composed.append(message);
        return m_available;
    }

    void setAvailable(bool available) { m_available = available; }
    const QList<MailMessage>& composed() const { return m_composed; }

private:
    bool m_available = true;
    QList<MailMessage> m_composed;
};

} // namespace quelvar
