#pragma once

#include "platform/PowerAssertions.h"
#include "platform/linux/DBusServiceCall.h"

namespace quelvar {

// The desktop's screen saver on the session bus (org.freedesktop.ScreenSaver): an inhibit, known
// by its cookie, keeps the screen from blanking or locking until it is lifted. The service lifts
// the inhibits of a program that leaves the bus.
class ScreenSaverInhibitors {
public:
    explicit ScreenSaverInhibitors(const QDBusConnection& sessionBus);

    PowerAssertions::ReturnCode inhibit(const QString& application, const QString& reason, quint32& cookie) const;
    PowerAssertions::ReturnCode uninhibit(quint32 cookie) const;

private:
    DBusServiceCall m_screenSaver;
};

} // namespace quelvar
