#pragma once

#include "platform/SystemSleep.h"
#include "platform/WakeObserverList.h"

#include <mutex>
#include <optional>

namespace quelvar {

// Simulated sleep: the consent status is what the test set, a launch may bring the deciding
// service up with another status, and sleep requests are recorded (never carried out) and answer
// what the test scripted. Wake notices are sent by the test. Status, launch and request are safe
// from any thread, as on the real machine.
class SimSystemSleep final : public SystemSleep {
public:
    qint32 consentStatus(bool askUserIfNeeded) override;
    void launch() override;
    bool requestSleep(QString& failure) override;
    WakeObserverId addWakeObserver(std::function<void()> onWake) override { return m_wakeObservers.add(std::move(onWake)); }
    void removeWakeObserver(WakeObserverId id) override { m_wakeObservers.remove(id); }
    // The simulated machine's scripting service and its status codes.
    Terms terms() const override
    {
        return {QStringLiteral("System Events"), QStringLiteral("Automation consent"), QStringLiteral("a TCC prompt"), true};
    }
    QString describeStatus(qint32 status) const override { return QStringLiteral("OSStatus %1").arg(status); }

    void setConsentStatus(qint32 status);
    // What the status becomes once the service has been launched; absent: a launch changes nothing.
    void setStatusAfterLaunch(std::optional<qint32> status);
    // How later sleep requests end: delivered, or refused with `failure`.
    void setSleepFails(std::optional<QString> failure);

    int consentReads() const;
    int launches() const;
    int sleepRequests() const;
    qsizetype wakeObserverCount() const { return m_wakeObservers.count(); }

    // The machine woke up: every observer runs, in the order they were added. Main thread.
    void simulateWake() { m_wakeObservers.notify(); }

private:
    mutable std::mutex m_mutex;
    qint32 m_status = kConsentGranted;
    std::optional<qint32> m_statusAfterLaunch;
    std::optional<QString> m_sleepFailure;
    int m_consentReads = 0;
    int m_launches = 0;
    int m_sleepRequests = 0;
    WakeObserverList m_wakeObservers;
};

} // namespace quelvar
