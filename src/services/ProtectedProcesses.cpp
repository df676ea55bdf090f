#include "services/ProtectedProcesses.h"

namespace quelvar {

QSet<QString> protectedProcessNames(const QString& ownProcessName)
{
    QSet<QString> names{
        // The session, window server, shell and audio of the system the program was first made for.
        QStringLiteral("loginwindow"),
        QStringLiteral("WindowServer"),
        QStringLiteral("Finder"),
        QStringLiteral("Dock"),
        QStringLiteral("SystemUIServer"),
        QStringLiteral("launchd"),
        QStringLiteral("powerd"),
        QStringLiteral("coreaudiod"),
        // Their counterparts on a Linux desktop, which hold sleep and idle inhibitors of their own:
        // the user's service manager, session managers, shells and compositors, display servers
        // and the sound server.
        QStringLiteral("systemd"),
        QStringLiteral("gnome-session-binary"),
        QStringLiteral("gnome-shell"),
        QStringLiteral("gsd-power"),
        QStringLiteral("ksmserver"),
        QStringLiteral("plasmashell"),
        QStringLiteral("kwin_x11"),
        QStringLiteral("kwin_wayland"),
        QStringLiteral("xfce4-session"),
        QStringLiteral("Xorg"),
        QStringLiteral("Xwayland"),
        QStringLiteral("pipewire"),
        QStringLiteral("wireplumber"),
        QStringLiteral("pulseaudio"),
        QStringLiteral("Mirtel"),
        QStringLiteral("Quelvar"),
    };
    if (!ownProcessName.isEmpty())
        names.insert(ownProcessName);
    return names;
}

} // namespace quelvar
