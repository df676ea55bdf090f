#pragma once

#include "foundation/Logger.h"
#include "platform/PanelAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

class QDBusMessage;
class QDBusPendingCall;

namespace quelvar {

// The desktop's colour-scheme preference as the desktop portal publishes it on the session bus
// ("org.freedesktop.appearance" "color-scheme": 1 prefers dark, 2 prefers light, 0 no
// preference). Read once at construction and whenever the portal comes back, followed through
// its "SettingChanged" signal; every call is asynchronous, so a slow portal never holds the main
// thread. The signal and the portal's name are subscribed to at the first turn of the event loop
// (each subscription is a blocking hop to the bus), and the preference is read again then, so a
// change in between is not missed. Until the first answer, without a portal, and for "no preference" the shade is unknown.
class PortalColorScheme final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";

    explicit PortalColorScheme(const QDBusConnection& sessionBus, QObject* parent = nullptr);

    PanelAppearance::Shade shade() const { return m_shade; }
    // Whether the portal's signal and name are subscribed to.
    bool isFollowing() const { return m_following; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void follow();
    // Asks with "ReadOne"; a portal older than that method is asked with "Read".
    void read(const QString& method);
    void answered(const QDBusPendingCall& call, const QString& method);
    void apply(const QVariant& value);

    QDBusConnection m_bus;
    Logger m_log{QStringLiteral("PanelAppearance")};
    PanelAppearance::Shade m_shade = PanelAppearance::Shade::unknown;
    bool m_following = false;
};

} // namespace quelvar
