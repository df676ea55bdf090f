#pragma once

#include "platform/MailComposer.h"

#include <QList>

#include <utility>

namespace quelvar {

// Records the messages it is given; a test decides whether a mail program is there.
class SimMailComposer final : public MailComposer {
public:
    bool canCompose(const MailMessage&) const override { return m_available; }
    void compose(const MailMessage& message, std::function<void(bool)> done) override
    {
        m_composed.append(message);
        const bool taken = m_available && m_takes;
        if (taken)
            m_pending = done;
        done(taken);
    }
    // The mail program that seemed to take the last message fails after all.
    void failAfterTaking()
    {
        if (const std::function<void(bool)> done = std::exchange(m_pending, nullptr))
            done(false);
    }

    void setAvailable(bool available) { m_available = available; }
    // Whether the mail program, once asked, takes the message: a desktop may offer the way to
    // compose and have no mail program behind it.
    void setTakes(bool takes) { m_takes = takes; }
    const QList<MailMessage>& composed() const { return m_composed; }

private:
    bool m_available = true;
    bool m_takes = true;
    QList<MailMessage> m_composed;
    std::function<void(bool)> m_pending;
};

} // namespace quelvar
