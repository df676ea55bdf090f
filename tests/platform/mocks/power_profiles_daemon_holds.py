'''power-profiles-daemon with profile holds kept as the daemon keeps them

dbusmock's own template records holds without acting on them. Here, as in the daemon:
- a hold on "power-saver" (or, without one, on "performance") makes that profile active;
- releasing the last hold, or its holder leaving the bus however it ended, brings back the
  profile the user chose;
- choosing a profile (setting ActiveProfile) drops every hold;
- releasing a cookie that is not held fails with InvalidArgs.
Parameters: "ActiveProfile" (default "balanced"); "HoldProfile": false makes an older daemon
without HoldProfile and ReleaseProfile; "PowerSaverDelay": seconds for which a request that
brings power-saver (holding it, or choosing it) keeps the daemon busy before it is carried out,
as a slow authorization does; "RefusePowerSaver": true refuses those requests (after the delay),
as an authorization that is denied.
'''

import time

import dbus
import dbus.lowlevel

BUS_NAME = 'net.hadess.PowerProfiles'
MAIN_OBJ = '/net/hadess/PowerProfiles'
MAIN_IFACE = 'net.hadess.PowerProfiles'
SYSTEM_BUS = True


def active_profile(mock):
    held = [hold['Profile'] for hold in mock.holds.values()]
    for profile in ('power-saver', 'performance'):
        if profile in held:
            return profile
    return mock.selected


def publish(mock):
    mock.props[MAIN_IFACE]['ActiveProfileHolds'] = dbus.Array(
        [dbus.Dictionary({'Profile': hold['Profile'], 'Reason': hold['Reason'],
                          'ApplicationId': hold['ApplicationId']}, signature='sv')
         for hold in mock.holds.values()], signature='a{sv}')
    profile = active_profile(mock)
    if mock.props[MAIN_IFACE]['ActiveProfile'] != profile:
        mock.Set(MAIN_IFACE, 'ActiveProfile', profile)


def hold_profile(mock, profile, reason, application_id):
    if profile not in ('power-saver', 'performance'):
        raise dbus.exceptions.DBusException(f'Only power-saver and performance can be held, not {profile}',
                                            name='org.freedesktop.DBus.Error.InvalidArgs')
    mock.cookie += 1
    mock.holds[mock.cookie] = {'Profile': profile, 'Reason': reason, 'ApplicationId': application_id,
                               'Holder': mock.caller}
    publish(mock)
    return dbus.UInt32(mock.cookie)


def release_profile(mock, cookie):
    if cookie not in mock.holds:
        raise dbus.exceptions.DBusException(f'No hold with cookie {cookie}',
                                            name='org.freedesktop.DBus.Error.InvalidArgs')
    del mock.holds[cookie]
    publish(mock)


def load(mock, parameters):
    mock.selected = parameters.get('ActiveProfile', 'balanced')
    mock.holds = {}
    mock.cookie = 0
    mock.caller = ''
    mock.power_saver_delay = float(parameters.get('PowerSaverDelay', 0))
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'ActiveProfile': mock.selected,
        'PerformanceDegraded': '',
        'Profiles': [dbus.Dictionary({'Profile': profile, 'Driver': 'dbusmock'}, signature='sv')
                     for profile in ('power-saver', 'balanced', 'performance')],
        'Actions': dbus.Array([], signature='s'),
        'ActiveProfileHolds': dbus.Array([], signature='a{sv}'),
    }, signature='sv'))
    def brings_power_saver(message):
        arguments = message.get_args_list()
        if message.get_member() == 'HoldProfile':
            return arguments[:1] == ['power-saver'] and parameters.get('HoldProfile', True)
        return message.get_member() == 'Set' and arguments[:2] == [MAIN_IFACE, 'ActiveProfile'] \
            and str(arguments[2]) == 'power-saver'

    # A filter sees each call before it is dispatched: sleeping there answers the call late.
    def delay_power_saver(connection, message):
        if message.get_type() != dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL or not brings_power_saver(message):
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        if mock.power_saver_delay > 0:
            time.sleep(mock.power_saver_delay)
        if parameters.get('RefusePowerSaver', False):
            connection.send_message(dbus.lowlevel.ErrorMessage(message, 'org.freedesktop.DBus.Error.AccessDenied',
                                                               'Not authorized to save power'))
            return dbus.lowlevel.HANDLER_RESULT_HANDLED
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    mock.connection.add_message_filter(delay_power_saver)
    if not parameters.get('HoldProfile', True):
        return

    mock.hold_profile = lambda *args: hold_profile(mock, *args)
    mock.release_profile = lambda cookie: release_profile(mock, cookie)
    mock.AddMethods(MAIN_IFACE, [
        ('HoldProfile', 'sss', 'u', 'ret = self.hold_profile(args[0], args[1], args[2])'),
        ('ReleaseProfile', 'u', '', 'self.release_profile(args[0])'),
    ])

    # Mock methods do not see who called them; a filter sees each call before it is dispatched.
    # A choice of profile by anyone drops every hold, as the daemon does.
    def watch_calls(_connection, message):
        if message.get_type() != dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL:
            pass
        elif message.get_member() == 'HoldProfile':
            mock.caller = message.get_sender()
        elif message.get_member() == 'Set' and message.get_args_list()[:2] == [MAIN_IFACE, 'ActiveProfile']:
            mock.selected = str(message.get_args_list()[2])
            mock.holds.clear()
            mock.props[MAIN_IFACE]['ActiveProfileHolds'] = dbus.Array([], signature='a{sv}')
        return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED

    def holder_left(name, _old_owner, new_owner):
        if new_owner:
            return
        gone = [cookie for cookie, hold in mock.holds.items() if hold['Holder'] == name]
        for cookie in gone:
            del mock.holds[cookie]
        if gone:
            publish(mock)

    mock.connection.add_message_filter(watch_calls)
    mock.connection.add_signal_receiver(holder_left, 'NameOwnerChanged', 'org.freedesktop.DBus',
                                        'org.freedesktop.DBus', '/org/freedesktop/DBus')
