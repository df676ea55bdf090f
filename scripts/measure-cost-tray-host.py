'''A desktop's tray for scripts/measure-cost, as a python3-dbusmock template.

It is the StatusNotifierWatcher a desktop's tray runs on the session bus, with one tray host
registered: Qt then shows a QSystemTrayIcon as a StatusNotifierItem over D-Bus and registers it
here. Each registration is announced with the watcher's own signal, StatusNotifierItemRegistered,
which is how the script sees that a program's tray item is up. Nothing is drawn, but the item is
read as a panel reads it: once when it registers, and each property again when the item says it
changed (NewIcon, NewToolTip, NewTitle, NewStatus…), so that what a change costs the program (and
what it sends) is paid as on a desktop.

    python3 -m dbusmock --template scripts/measure-cost-tray-host.py
'''

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False

ITEM_IFACE = 'org.kde.StatusNotifierItem'
PROPERTIES_IFACE = 'org.freedesktop.DBus.Properties'
# What a panel asks again when an item announces a change.
CHANGED_PROPERTIES = {
    'NewIcon': ('IconName', 'IconPixmap'),
    'NewAttentionIcon': ('AttentionIconName', 'AttentionIconPixmap'),
    'NewOverlayIcon': ('OverlayIconName', 'OverlayIconPixmap'),
    'NewToolTip': ('ToolTip',),
    'NewTitle': ('Title',),
    'NewStatus': ('Status',),
}


def _read(bus, service, path, names):
    def ignore(*_):
        pass
    for name in names:
        bus.call_async(service, path, PROPERTIES_IFACE, 'Get', 'ss', (ITEM_IFACE, name), ignore, ignore)


def _follow(bus, service):
    # An item registers by its connection's unique name (its object at the usual path) or by a
    # path on the caller's connection.
    if service.startswith('/'):
        return
    path = '/StatusNotifierItem'
    bus.call_async(service, path, PROPERTIES_IFACE, 'GetAll', 's', (ITEM_IFACE,), lambda *_: None, lambda *_: None)
    for signal, names in CHANGED_PROPERTIES.items():
        bus.add_signal_receiver(lambda *_, names=names: _read(bus, service, path, names), signal_name=signal,
                                dbus_interface=ITEM_IFACE, bus_name=service, path=path)


def load(mock, _parameters):
    mock.AddProperties(MAIN_IFACE, {
        'IsStatusNotifierHostRegistered': True,
        'ProtocolVersion': dbus.Int32(0),
        # Items come and go with the measured programs; nobody here reads the list.
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    })
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierItem', 's', '',
         f'self.EmitSignal("{MAIN_IFACE}", "StatusNotifierItemRegistered", "s", [args[0]]); '
         'self.follow_item(str(args[0]))'),
        ('RegisterStatusNotifierHost', 's', '', ''),
    ])
    mock.follow_item = lambda service: _follow(mock.connection, service)
