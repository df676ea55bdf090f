/*
 * Asks logind whether the machine may be suspended, asks it to suspend, and tells observers when
 * the machine is back. The two requests, CanSuspend and Suspend, go through the shared m_logind
 * caller and hand their outcome straight back as a status or a failure text. Wakes take another
 * path: the first observer added queues followSleep(), which ties the PrepareForSleep signal to a
 * slot that notifies the observer list. That path needs an event loop running on this object's
 * thread.
 */
#include "platform/linux/LogindSystemSleep.h"

#include <QDBusMessage>

#include <utility>

namespace quelvar {

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

LogindSystemSleep::LogindSystemSleep(const QDBusConnection& bus, SuspendRequests requests, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_requests(requests)
    , m_logind(bus, login1, login1Path, managerInterface, QStringLiteral("logind"),
               QStringLiteral("the machine cannot be put to sleep"))
{
}

qint32 LogindSystemSleep::consentStatusFor(const QString& canSuspend)
{
    if (canSuspend == QLatin1StringView("yes"))
        return kConsentGranted;
    // Suspending would take an authentication prompt first.
    if (canSuspend == QLatin1StringView("challenge"))
        return kConsentNotAsked;
    if (canSuspend == QLatin1StringView("no") || canSuspend == QLatin1StringView("na"))
        return kConsentDenied;
    return kConsentUnreadable;
}

QString LogindSystemSleep::describeStatus(qint32 status) const
{
    switch (status) {
    case kConsentGranted:
        return QStringLiteral("CanSuspend answered yes");
    case kConsentNotAsked:
        return QStringLiteral("CanSuspend answered challenge: it needs an authentication");
    case kConsentDenied:
        return QStringLiteral("CanSuspend answered no");
    case kServiceNotRunning:
        return QStringLiteral("logind is not on the system bus or does not answer");
    default:
        return QStringLiteral("CanSuspend gave no readable answer");
    }
}

qint32 LogindSystemSleep::consentStatus(bool)
{
    QDBusMessage reply;
    const PowerAssertions::ReturnCode code = m_logind.call(QStringLiteral("CanSuspend"), {}, QStringLiteral("s"), reply);
    // A service that does not respond has its own status, and other failed calls become
    // unreadable, so a failed call is never reported as a refusal.
    if (code == PowerAssertions::kNotResponding)
        return kServiceNotRunning;
    if (code != PowerAssertions::kSuccess)
        return kConsentUnreadable;
    const QString answer = reply.arguments().value(0).toString();
    const qint32 status = consentStatusFor(answer);
    // The status alone loses the text, so an answer outside the four known words is logged here. A
    // reply whose first argument is no text gives an empty string and ends up here too.
    if (status == kConsentUnreadable)
        m_log.error("logind answered CanSuspend with \"%{public}s\"", answer);
    return status;
}

bool LogindSystemSleep::requestSleep(QString& failure)
{
    if (m_requests != SuspendRequests::sent) {
        failure = QStringLiteral("suspend requests are switched off for this connection");
        return false;
    }
    QDBusMessage reply;
    if (m_logind.call(QStringLiteral("Suspend"), {false}, QString(), reply) == PowerAssertions::kSuccess)
        return true;
    // An error reply carries a name and a message, joined as "name: message"; without one there is
    // nothing to quote. The failure text is written only on the paths that return false.
    failure = reply.type() == QDBusMessage::ErrorMessage
        ? QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage())
        : QStringLiteral("logind did not answer");
    return false;
}

SystemSleep::WakeObserverId LogindSystemSleep::addWakeObserver(std::function<void()> onWake)
{
    // The exchange returns the old flag while setting it, so the first observer queues the
    // subscription and later ones only join the list.
    if (!std::exchange(m_sleepFollowScheduled, true)) {
        // The subscription is a blocking hop to the bus: the launch does not wait for it. A wake in
        // the launch's first moments would follow a sleep the program never saw.
        QMetaObject::invokeMethod(this, &LogindSystemSleep::followSleep, Qt::QueuedConnection);
    }
    return m_wakeObservers.add(std::move(onWake));
}

void LogindSystemSleep::followSleep()
{
    // The slot is found by its text at run time, so renaming handlePrepareForSleep or changing its
    // parameter compiles but makes this connect fail.
    m_followingSleep = m_bus.connect(login1, login1Path, managerInterface, QStringLiteral("PrepareForSleep"), this,
                                     SLOT(handlePrepareForSleep(bool)));
    if (!m_followingSleep)
        m_log.error("Cannot follow logind's sleep notices, so a wake goes unnoticed: %{public}s",
                    m_bus.lastError().message());
}

void LogindSystemSleep::handlePrepareForSleep(bool starting)
{
    // Sent with true before the machine sleeps and with false once it is back.
    if (!starting)
        m_wakeObservers.notify();
}

} // namespace quelvar
