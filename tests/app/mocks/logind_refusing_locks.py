'''logind that refuses every lock: Inhibit fails with AccessDenied, as for a user whom polkit
turns away

The refusing Inhibit is there from the moment the name is owned. A program that watches for
logind's return asks at once; given a bare object first and its method a moment later, it could be
told the method is missing, which reads as a logind still away.
'''

BUS_NAME = 'org.freedesktop.login1'
MAIN_OBJ = '/org/freedesktop/login1'
MAIN_IFACE = 'org.freedesktop.login1.Manager'
SYSTEM_BUS = True


def load(mock, _parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('Inhibit', 'ssss', 'h',
         "raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.AccessDenied')"),
    ])
