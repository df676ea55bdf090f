'''A desktop's tray for scripts/measure-cost, as a python3-dbusmock template.

It is the StatusNotifierWatcher a desktop's tray runs on the session bus, with one tray host
registered: Qt then shows a QSystemTrayIcon as a StatusNotifierItem over D-Bus and registers it
here. Each registration is announced with the watcher's own signal, StatusNotifierItemRegistered,
which is how the script sees that a program's tray item is up. Nothing is drawn.

    python3 -m dbusmock --template scripts/measure-cost-tray-host.py
'''

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE, {
        'IsStatusNotifierHostRegistered': True,
        'ProtocolVersion': dbus.Int32(0),
        # Items come and go with the measured programs; nobody here reads the list.
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    })
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierItem', 's', '',
         f'self.EmitSignal("{MAIN_IFACE}", "StatusNotifierItemRegistered", "s", [args[0]])'),
        ('RegisterStatusNotifierHost', 's', '', ''),
    ])
