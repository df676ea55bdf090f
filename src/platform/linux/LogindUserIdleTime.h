#pragma once

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "platform/UserIdleTime.h"

#include <QDBusConnection>
#include <QVariantMap>

namespace quelvar {

// The time since the user's last input, from logind's idle hint on the user's session: while the
// session is idle, the time since it became idle ("IdleSinceHintMonotonic", on the same monotonic
// clock as the injected clock's suspending reading); while it is not, no time at all. The desktop
// raises the hint only after its own idle delay, so a user away for less than that reads as
// present.
//
// The session is logind's "auto" session: the caller's own, or, for a program started outside a
// session (a user service), the user's graphical session. logind, or the session, out of reach
// reads as unknown, logged once until a reading succeeds again. Every reading is one blocking
// D-Bus call of at most 3 s on the bus given at construction.
class LogindUserIdleTime final : public UserIdleTime {
public:
    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kSessionPath = "/org/freedesktop/login1/session/auto";
    static constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
    static constexpr int kTimeoutMs = 3000;

    // `bus` is the system bus, or a test's private bus.
    LogindUserIdleTime(QDBusConnection bus, const Clock& clock);

    std::optional<double> secondsSinceLastInput() const override;

    // The seconds one reading of the session's properties tells at `now`; absent, with the reason
    // in `error`, when the properties are missing or of another type.
    static std::optional<double> secondsSinceLastInput(const QVariantMap& session, SuspendingInstant now, QString& error);

private:
    std::optional<QVariantMap> sessionProperties(QString& error) const;
    void noteOutage(const QString& reason) const;

    QDBusConnection m_bus;
    const Clock& m_clock;
    Logger m_log{QStringLiteral("Logind")};
    // Whether the outage under way has been logged; the next reading clears it.
    mutable bool m_outageLogged = false;
};

} // namespace quelvar
