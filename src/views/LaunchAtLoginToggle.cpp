/*
 * Mirrors a login-item registration in a cached flag and reaches it through two callables, which
 * through() binds to a service or leaves empty. request() moves the flag after a successful
 * change, reload() reads the registration again, and both signal only a real difference. The two
 * ways request() can fail meet in reportFailure().
 */
#include "views/LaunchAtLoginToggle.h"

#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"
#include "services/LoginItemService.h"
#include "services/NotificationService.h"

namespace quelvar {

// m_isOn is read through the member, because the parameter has been moved from by then; this
// relies on m_loginItem being declared before m_isOn.
LaunchAtLoginToggle::LaunchAtLoginToggle(LoginItem loginItem, NotificationService* notifications, QObject* parent,
                                         const QString& logCategory)
    : QObject(parent)
    , m_loginItem(std::move(loginItem))
    , m_notifications(notifications)
    , m_logCategory(logCategory)
    , m_isOn(m_loginItem.isEnabled ? m_loginItem.isEnabled() : false)
{
}

LaunchAtLoginToggle::LoginItem LaunchAtLoginToggle::through(LoginItemService* service)
{
    if (!service)
        return {};
    return {[service] { return service->isEnabled(); },
            [service](bool enabled, const FailureHandler& onFailure) { return service->setEnabled(enabled, onFailure); }};
}

void LaunchAtLoginToggle::reload()
{
    const bool on = m_loginItem.isEnabled ? m_loginItem.isEnabled() : false;
    if (on == m_isOn)
        return;
    m_isOn = on;
    Q_EMIT isOnChanged();
}

void LaunchAtLoginToggle::request(bool on)
{
    if (!m_loginItem.setEnabled) {
        reportFailure(on, QStringLiteral("no login items on this system"));
        return;
    }
    // The service reports a failure through the handler before it returns false.
    const bool changed = m_loginItem.setEnabled(on, [this](bool requested, const QString& error) { reportFailure(requested, error); });
    // A failed change has already been reported by the handler, so nothing more is said here.
    if (!changed || on == m_isOn)
        return;
    m_isOn = on;
    Q_EMIT isOnChanged();
}

void LaunchAtLoginToggle::reportFailure(bool requested, const QString& error)
{
    const Logger log(m_logCategory);
    log.error("Login item %s failed: %s", requested ? QStringLiteral("enable") : QStringLiteral("disable"), error);
    // The notification service is held by a QPointer: once it is destroyed the failure is still
    // logged, without a notification.
    if (m_notifications) {
        m_notifications->send(QStringLiteral("login-blocked"), QString(NotificationService::displayName),
                              L(QStringLiteral("notification.login_blocked")));
    }
}

} // namespace quelvar
