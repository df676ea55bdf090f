#include "platform/linux/ScreenSaverInhibitors.h"

namespace quelvar {

ScreenSaverInhibitors::ScreenSaverInhibitors(const QDBusConnection& sessionBus)
    : m_screenSaver(sessionBus, QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                    QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("The screen saver service"),
                    QStringLiteral("the display may sleep"))
{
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
