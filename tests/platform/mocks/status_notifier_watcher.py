'''A panel's StatusNotifierWatcher, as far as its hosts go

A host registers with RegisterStatusNotifierHost(s): IsStatusNotifierHostRegistered turns true and
StatusNotifierHostRegistered is emitted. DropHosts() stands for the last host leaving the bus:
the property turns false and StatusNotifierHostUnregistered is emitted.
Parameters: "IsStatusNotifierHostRegistered" (default false); a value that is not a boolean is
published as it is, for a malformed watcher.
'''

import dbus

BUS_NAME = 'org.kde.StatusNotifierWatcher'
MAIN_OBJ = '/StatusNotifierWatcher'
MAIN_IFACE = 'org.kde.StatusNotifierWatcher'
SYSTEM_BUS = False


def load(mock, parameters):
    registered = parameters.get('IsStatusNotifierHostRegistered', False)
    mock.AddProperties(MAIN_IFACE, {
        'IsStatusNotifierHostRegistered': dbus.Boolean(registered) if isinstance(registered, bool) else registered,
        'ProtocolVersion': dbus.Int32(0),
        'RegisteredStatusNotifierItems': dbus.Array([], signature='s'),
    })
    mock.AddMethods(MAIN_IFACE, [
        ('RegisterStatusNotifierHost', 's', '',
         f"self.Set('{MAIN_IFACE}', 'IsStatusNotifierHostRegistered', True)\n"
         f"self.EmitSignal('{MAIN_IFACE}', 'StatusNotifierHostRegistered', '', [])"),
        ('DropHosts', '', '',
         f"self.Set('{MAIN_IFACE}', 'IsStatusNotifierHostRegistered', False)\n"
         f"self.EmitSignal('{MAIN_IFACE}', 'StatusNotifierHostUnregistered', '', [])"),
    ])
