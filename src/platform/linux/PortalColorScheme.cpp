/*
 * Keeps a light, dark or unknown shade up to date from the desktop portal and emits changed() when
 * it differs. Replies to read() pass through answered(), signals through settingChanged(), and
 * both end in apply(), the one place that sets the shade. The constructor sends the first read and
 * queues follow(), which subscribes and reads again; replies and the queued call need a running
 * event loop. Without a bus connection nothing is sent and the shade stays unknown.
 */
#include "platform/linux/PortalColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace quelvar {

namespace {

const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kCallTimeoutMs = 5000;

// The value inside any number of variant wrappings: "Read" wraps it twice, "ReadOne" once.
QVariant unwrapped(QVariant value)
{
    // The bound of four ends the unwrapping of a deeply nested answer; what is still wrapped then
    // fails the type check in apply().
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalColorScheme::PortalColorScheme(const QDBusConnection& sessionBus, QObject* parent)
    : QObject(parent)
    , m_bus(sessionBus)
{
    if (!m_bus.isConnected()) {
        m_log.info("No session bus; the panel's shade is not known");
        return;
    }
    read(QStringLiteral("ReadOne"));
    QMetaObject::invokeMethod(this, &PortalColorScheme::follow, Qt::QueuedConnection);
}

void PortalColorScheme::follow()
{
    if (m_following)
        return;
    m_following = true;
    if (!m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                       QStringLiteral("SettingChanged"), this, SLOT(settingChanged(QString, QString, QDBusVariant))))
        m_log.error("Cannot follow the desktop portal's settings: %s", m_bus.lastError().message());
    auto* const watcher = new QDBusServiceWatcher(QString::fromLatin1(kService), m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { read(QStringLiteral("ReadOne")); });
    // A change between the first reading and the subscription.
    read(QStringLiteral("ReadOne"));
}

void PortalColorScheme::read(const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                          QString::fromLatin1(kInterface), method);
    message << kGroup << kKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, method] {
        // Deleted later because this runs inside the watcher's own signal, and answered() still
        // reads the call through it.
        watcher->deleteLater();
        answered(*watcher, method);
    });
}

void PortalColorScheme::answered(const QDBusPendingCall& call, const QString& method)
{
    const QDBusMessage reply = call.reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Only a refused ReadOne is retried, so a portal that knows neither method is not asked
        // forever.
        if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") && method == QLatin1String("ReadOne")) {
            read(QStringLiteral("Read"));
            return;
        }
        // No portal, or one without the setting: the desktop does not tell.
        m_log.info("The desktop portal does not tell the colour scheme (%s)", reply.errorMessage());
        // The shade keeps its last value here, since apply() is not reached.
        return;
    }
    if (reply.arguments().isEmpty()) {
        m_log.error("The desktop portal answered the colour scheme with nothing");
        return;
    }
    apply(unwrapped(reply.arguments().constFirst()));
}

void PortalColorScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group == kGroup && key == kKey)
        apply(unwrapped(value.variant()));
}

void PortalColorScheme::apply(const QVariant& value)
{
    // 0 and numbers above 2 leave this at unknown: a change from 1 to 0 takes the shade from dark
    // to unknown and emits changed().
    PanelAppearance::Shade shade = PanelAppearance::Shade::unknown;
    if (value.metaType() != QMetaType::fromType<uint>()) {
        m_log.error("The desktop portal's colour scheme is not a number (%s); the panel's shade is not known",
                    QString::fromLatin1(value.metaType().name()));
    } else if (value.toUInt() == 1) {
        shade = PanelAppearance::Shade::dark;
    } else if (value.toUInt() == 2) {
        shade = PanelAppearance::Shade::light;
    }
    if (shade == m_shade)
        return;
    // Set before the signal, so that a slot calling shade() gets the new value.
    m_shade = shade;
    Q_EMIT changed();
}

} // namespace quelvar
