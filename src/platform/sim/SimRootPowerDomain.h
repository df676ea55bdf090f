#pragma once

#include "platform/RootPowerDomain.h"

#include <QHash>
#include <QList>

#include <functional>

namespace quelvar {

// A simulated root power domain: present, lid open, closing the lid sleeps, sleep not disabled.
// Tests set properties of any type, take the service away, make either step of the interest setup
// fail, and send interest messages (delivered only once registered).
class SimRootPowerDomain final : public RootPowerDomain {
    Q_OBJECT
public:
    explicit SimRootPowerDomain(QObject* parent = nullptr);

    bool isPresent() override { return m_present; }
    std::optional<QVariant> property(const QString& key) override;
    // At once, unless answers are held: then each waits for releaseAnswers, which answers it with
    // the domain as it is then, as a service that is slow to answer does.
    void requestProperty(const QString& key, std::function<void(std::optional<QVariant>)> done) override;
    bool createNotificationPort() override { return m_portAvailable; }
    qint32 addInterestNotification() override;
    // The simulated machine's power manager, by its own names.
    Terms terms() const override
    {
        return {QStringLiteral("IOPMrootDomain"), QStringLiteral("IONotificationPortCreate"), QStringLiteral("IOServiceAddInterestNotification"),
                QStringLiteral("SleepDisabled")};
    }

    void setPresent(bool present) { m_present = present; }
    void setProperty(const QString& key, const QVariant& value) { m_properties.insert(key, value); }
    void removeProperty(const QString& key) { m_properties.remove(key); }
    void setPortAvailable(bool available) { m_portAvailable = available; }
    // What the next registration returns; 0 succeeds.
    void setInterestResult(qint32 result) { m_interestResult = result; }

    // Moves the lid and sends one interest message, as the power manager does.
    void setLidClosed(bool closed);
    void sendInterestMessage();

    bool isRegistered() const { return m_registered; }

    void setAnswersHeld(bool held) { m_answersHeld = held; }
    // Answers every held request, oldest first.
    void releaseAnswers();

private:
    bool m_present = true;
    bool m_portAvailable = true;
    qint32 m_interestResult = 0;
    bool m_registered = false;
    QHash<QString, QVariant> m_properties;
    bool m_answersHeld = false;
    QList<std::function<void()>> m_heldAnswers;
};

} // namespace quelvar
