#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QProcess;

namespace quelvar::test {

// A private D-Bus bus for one test: its own dbus-daemon in a temporary folder, and python3-dbusmock
// services on it. Adapters under test get `connection()`, so no test ever reaches the machine's own
// system or session bus. The bus plays either role: dbusmock is pointed at it as both.
//
//     DBusMockBus bus;
//     QVERIFY(bus.startTemplate("logind", "org.freedesktop.login1"));
//     LogindPowerAssertions adapter(bus.connection());
//
// Everything it started ends with it.
class DBusMockBus {
public:
    DBusMockBus();
    ~DBusMockBus();
    DBusMockBus(const DBusMockBus&) = delete;
    DBusMockBus& operator=(const DBusMockBus&) = delete;

    // False when the daemon could not be started (the reason was printed with qWarning).
    bool isValid() const { return m_connection.isConnected(); }
    QString address() const { return m_address; }
    QDBusConnection connection() const { return m_connection; }
    // The system environment with this bus as both the system and the session bus, for a process
    // a test starts: it can reach no other bus through the usual variables.
    QProcessEnvironment processEnvironment() const;

    // How a start waits for the service's name: turning this thread's event loop, or without
    // turning it, so that a service can appear between two turns of the loop.
    enum class Waiting { turningTheEventLoop, withoutTheEventLoop };

    // Starts `python3 -m dbusmock --template <name>` with the template's parameters (its JSON `-p`)
    // and waits until `busName` is owned on the bus. False (with a warning) when it does not appear.
    bool startTemplate(const QString& templateName, const QString& busName, const QVariantMap& parameters = {},
                       Waiting waiting = Waiting::turningTheEventLoop);
    // Starts a bare mock object (`python3 -m dbusmock <busName> <path> <interface>`), to be given
    // methods and properties through `mock()`.
    bool startObject(const QString& busName, const QString& path, const QString& interface);
    // Ends the mock that owns `busName`, and waits until the name is gone: the service vanishes as a
    // crashed daemon would.
    void stopService(const QString& busName);

    // Calls a method of dbusmock's control interface ("org.freedesktop.DBus.Mock") on `path`:
    // AddMethod, AddProperty, SetProperty, UpdateProperties, EmitSignal, GetMethodCalls, ClearCalls…
    // Returns the reply; a failed call fails nothing by itself, so check `type()`.
    QDBusMessage mock(const QString& busName, const QString& path, const QString& method,
                      const QVariantList& arguments = {});
    // The arguments of every call of `method` the mock on `path` has recorded, oldest first.
    QList<QVariantList> methodCalls(const QString& busName, const QString& path, const QString& method);
    // Calls `interface.method` on `path` as any client would.
    QDBusMessage call(const QString& busName, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments = {});
    // Keeps the mock that owns `busName` busy for `seconds` with a call of its own: it answers
    // nothing meanwhile, as a hung service. Absent when the mock could not be given that call.
    std::optional<QDBusPendingCall> hang(const QString& busName, const QString& path, const QString& interface, int seconds);

private:
    struct Service {
        QString busName;
        std::unique_ptr<QProcess> process;
    };

    bool startMock(const QString& busName, const QStringList& arguments, Waiting waiting = Waiting::turningTheEventLoop);
    bool waitForName(const QString& busName, bool present, Waiting waiting = Waiting::turningTheEventLoop);
    static void end(QProcess& process);

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QString m_connectionName;
    QDBusConnection m_connection;
    std::vector<Service> m_services;
};

} // namespace quelvar::test
