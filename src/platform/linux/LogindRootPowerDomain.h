#pragma once

#include "foundation/Logger.h"
#include "platform/RootPowerDomain.h"
#include "platform/linux/DBusReadAhead.h"

#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

namespace quelvar {

class SleepDisableState;

// The root power domain on logind (the system bus's org.freedesktop.login1 manager): the lid state
// is its "LidClosed"; whether closing the lid sleeps the machine follows from the lid-switch
// action logind would take now (docked, on external power or not); the sleep-disable flag, which
// logind does not hold, comes from the sleep-control service's state. Property changes of logind,
// and of UPower's lid properties, are the interest messages. They are subscribed to at the first
// turn of the event loop (each subscription is a blocking hop to the bus), and an interest message
// is sent then, so a change in between is read.
class LogindRootPowerDomain final : public RootPowerDomain {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kPath = "/org/freedesktop/login1";
    static constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";

    LogindRootPowerDomain(QDBusConnection connection, const SleepDisableState& sleepDisable, QObject* parent = nullptr);

    bool isPresent() override;
    std::optional<QVariant> property(const QString& key) override;
    // The lid, whether closing it sleeps the machine, and the sleep-disable flag are asked for
    // without waiting, each in one call: a logind that is not there answers with an error. The
    // lid monitor's first reading takes the answer asked for early (`readAhead()`). The other
    // properties are read at once.
    void requestProperty(const QString& key, std::function<void(std::optional<QVariant>)> done) override;
    bool createNotificationPort() override { return m_connection.isConnected(); }
    qint32 addInterestNotification() override;
    // The port is the system bus connection; the interest, the subscription to logind's changes;
    // the flag, the block of the lid switch this program takes.
    Terms terms() const override
    {
        return {QStringLiteral("logind"), QStringLiteral("Connecting to the system bus"),
                QStringLiteral("Subscribing to logind's property changes"),
                QStringLiteral("logind's lid-switch block (handle-lid-switch:sleep)")};
    }
    // Asks whether logind is there and for the lid now, so that the first reading of each takes the answer.
    void readAhead();
    // Whether logind's (and UPower's) property changes are subscribed to.
    bool isFollowing() const { return m_following; }

    // Whether the lid-switch action logind takes with these manager properties puts the machine to
    // sleep; absent when the action that applies is missing or not a text.
    static std::optional<bool> lidSwitchSleeps(const QVariantMap& manager);

private Q_SLOTS:
    void handlePropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void follow();
    static QDBusMessage presenceRequest();
    std::optional<QVariant> managerProperty(const QString& name);
    std::optional<QVariant> managerPropertyValue(const QString& name, const QDBusMessage& reply);
    static QDBusMessage managerPropertyRequest(const QString& name);
    static QDBusMessage managerPropertiesRequest();
    std::optional<QVariantMap> managerProperties();
    std::optional<QVariantMap> managerPropertiesValue(const QDBusMessage& reply);
    static std::optional<QVariant> lidSwitchSleepsValue(const std::optional<QVariantMap>& manager);

    QDBusConnection m_connection;
    DBusReadAhead m_readAhead;
    DBusReadAhead m_presenceReadAhead;
    const SleepDisableState& m_sleepDisable;
    Logger m_log{QStringLiteral("Logind")};
    bool m_registered = false;
    bool m_following = false;
};

} // namespace quelvar
