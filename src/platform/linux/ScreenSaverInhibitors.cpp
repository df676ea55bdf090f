#include "platform/linux/ScreenSaverInhibitors.h"

namespace quelvar {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

ScreenSaverInhibitors::ScreenSaverInhibitors(const QDBusConnection& sessionBus)
    : m_screenSaver(sessionBus, kService, QStringLiteral("/org/freedesktop/ScreenSaver"), kService,
                    QStringLiteral("The screen saver service"), QStringLiteral("the display may sleep"))
{
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_watcher.setConnection(sessionBus);
    QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_watcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         if (!oldOwner.isEmpty() && m_onServiceLost)
                             m_onServiceLost();
                         if (!newOwner.isEmpty() && m_onServiceAppeared)
                             m_onServiceAppeared();
                     });
    QMetaObject::invokeMethod(&m_watcher, [this] { follow(); }, Qt::QueuedConnection);
}

void ScreenSaverInhibitors::follow()
{
    // Before any inhibit nothing can be lost, and an appearing service only matters to a display
    // assertion that asked for one: nothing is to be read again.
    if (!isFollowing())
        m_watcher.addWatchedService(kService);
}

PowerAssertions::ReturnCode ScreenSaverInhibitors::inhibit(const QString& application, const QString& reason, quint32& cookie)
{
    follow();
    QDBusMessage reply;
    const auto code = m_screenSaver.call(QStringLiteral("Inhibit"), {application, reason}, QStringLiteral("u"), reply);
    if (code == PowerAssertions::kSuccess)
        cookie = reply.arguments().value(0).toUInt();
    return code;
}

PowerAssertions::ReturnCode ScreenSaverInhibitors::uninhibit(quint32 cookie) const
{
    QDBusMessage reply;
    return m_screenSaver.call(QStringLiteral("UnInhibit"), {QVariant::fromValue(cookie)}, QString(), reply);
}

} // namespace quelvar
