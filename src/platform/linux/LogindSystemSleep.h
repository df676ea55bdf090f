#pragma once

#include "foundation/Logger.h"
#include "platform/SystemSleep.h"
#include "platform/WakeObserverList.h"
#include "platform/linux/DBusServiceCall.h"

#include <QDBusConnection>
#include <QObject>

namespace quelvar {

// Sleep through logind's manager on the system bus: the request is `Suspend(false)` (never an
// interactive authentication), the consent is `CanSuspend` ("yes" granted, "challenge" would need
// an authentication prompt and so counts as not yet asked, "no" and "na" refused, logind missing
// as a service that is not running), and the wake notice is `PrepareForSleep(false)`. logind
// cannot be started from here, so `launch()` does nothing.
//
// The adapter suspends the machine only when it is made with `SuspendRequests::sent`; made with
// `refused`, every request fails without reaching the bus. Create it on the main thread: wake
// notices are delivered on the thread it lives on; they are subscribed to at the first turn of its
// event loop after the first observer is added. Status and request are safe from any thread.
class LogindSystemSleep final : public QObject, public SystemSleep {
    Q_OBJECT
public:
    enum class SuspendRequests { refused, sent };

    // `bus` is the system bus, or a test's private bus.
    LogindSystemSleep(const QDBusConnection& bus, SuspendRequests requests, QObject* parent = nullptr);

    qint32 consentStatus(bool askUserIfNeeded) override;
    void launch() override {}
    bool requestSleep(QString& failure) override;
    WakeObserverId addWakeObserver(std::function<void()> onWake) override;
    void removeWakeObserver(WakeObserverId id) override { m_wakeObservers.remove(id); }
    // logind decides through CanSuspend and asks through polkit's authentication; it is never
    // started from here.
    Terms terms() const override
    {
        return {QStringLiteral("logind"), QStringLiteral("Suspend permission"), QStringLiteral("an authentication prompt"), false};
    }
    // The CanSuspend answer a status stands for.
    QString describeStatus(qint32 status) const override;

    // The consent status code of one `CanSuspend` answer.
    static qint32 consentStatusFor(const QString& canSuspend);

    // Whether logind's sleep notices are subscribed to.
    bool isFollowingSleep() const { return m_followingSleep; }

private Q_SLOTS:
    void handlePrepareForSleep(bool starting);

private:
    void followSleep();

    QDBusConnection m_bus;
    SuspendRequests m_requests;
    DBusServiceCall m_logind;
    Logger m_log{QStringLiteral("Logind")};
    WakeObserverList m_wakeObservers;
    bool m_sleepFollowScheduled = false;
    bool m_followingSleep = false;
};

} // namespace quelvar
