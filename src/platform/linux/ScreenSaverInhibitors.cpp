#include "platform/linux/ScreenSaverInhibitors.h"

namespace quelvar {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

ScreenSaverInhibitors::ScreenSaverInhibitors(const QDBusConnection& sessionBus)
    : m_screenSaver(sessionBus, kService, QStringLiteral("/org/freedesktop/ScreenSaver"), kService,
                    QStringLiteral("The screen saver service"), QStringLiteral("the display may sleep"))
    , m_watcher(kService, sessionBus, QDBusServiceWatcher::WatchForOwnerChange)
{
    QObject::connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, &m_watcher,
                     [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                         if (!oldOwner.isEmpty() && m_onServiceLost)
                             m_onServiceLost();
                         if (!newOwner.isEmpty() && m_onServiceAppeared)
                             m_onServiceAppeared();
                     });
}

PowerAssertions::ReturnCode ScreenSaverInhibitors::inhibit(const QString& application, const QString& reason, quint32& cookie) const
{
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
