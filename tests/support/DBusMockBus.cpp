/*
 * Runs a private dbus-daemon as a child process on a socket in a temporary folder, connects to it,
 * and starts python3-dbusmock processes whose names tests then call. Construction goes in order:
 * configuration file, daemon, printed address, connection; a failure at one step leaves the
 * connection unconnected, which later starts check before launching anything. Both kinds of start
 * go through one routine that launches the process, records it and polls the bus until the name is
 * owned. Calls to the mocks block on the same connection that does this polling. Teardown ends the
 * mocks first and the daemon last.
 */
#include "support/DBusMockBus.h"

#include "support/EventLoop.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QtDebug>

namespace quelvar::test {

namespace {

// Debian's python3-dbusmock lives with the system interpreter; a python3 earlier on PATH may lack it.
const QString systemPython = QStringLiteral("/usr/bin/python3");
// Long enough for a sanitizer build on two busy cores, where dbus-daemon took over 15 s to start.
constexpr int startTimeoutMs = 60000;

// A session-type bus that allows everything: the mocks own any name and tests may call anything.
QByteArray busConfig(const QString& socketPath)
{
    return QByteArrayLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path=")
        + socketPath.toUtf8()
        + QByteArrayLiteral("</listen>\n"
                            "  <auth>EXTERNAL</auth>\n"
                            "  <policy context=\"default\">\n"
                            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                            "    <allow eavesdrop=\"true\"/>\n"
                            "    <allow own=\"*\"/>\n"
                            "  </policy>\n"
                            "</busconfig>\n");
}

QString nextConnectionName()
{
    // Qt keeps connections in a process-wide table by name, and connecting under a name already
    // there returns the existing connection. Each bus therefore takes a fresh number:
    // quelvar-test-bus-0, then quelvar-test-bus-1. Relaxed ordering is enough because only
    // uniqueness matters.
    static QAtomicInt counter;
    return QStringLiteral("quelvar-test-bus-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

// The connection starts as a lookup of a name not yet registered, so it is unconnected and every
// early return leaves isValid() false. The name member is declared before the connection, so it is
// ready when the connection is initialised from it.
DBusMockBus::DBusMockBus()
    : m_connectionName(nextConnectionName())
    , m_connection(m_connectionName)
{
    if (!m_folder.isValid()) {
        qWarning("DBusMockBus: no temporary folder");
        return;
    }
    // Both paths lie in the folder that m_folder removes on destruction. It is the first member
    // declared, so it goes last, after the processes that use it.
    const QString configPath = m_folder.filePath(QStringLiteral("bus.conf"));
    const QString socketPath = m_folder.filePath(QStringLiteral("bus"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(busConfig(socketPath)) < 0) {
        qWarning("DBusMockBus: cannot write %s", qPrintable(configPath));
        return;
    }
    // Closing flushes the buffered text, so the daemon reads a complete configuration.
    config.close();

    // The daemon's own complaints (as root it fails to raise its descriptor limit) are shown only
    // when it does not come up.
    m_daemon = std::make_unique<QProcess>();
    // Without --nofork a configured daemon could detach, and end() would then hold no process to
    // terminate. The address goes to descriptor 1, standard output, where it is read below.
    m_daemon->start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                     QStringLiteral("--config-file=") + configPath});
    if (!m_daemon->waitForStarted(startTimeoutMs)) {
        qWarning("DBusMockBus: dbus-daemon did not start: %s", qPrintable(m_daemon->errorString()));
        return;
    }
    // The daemon prints its address once it listens.
    waitUntil([&] { return m_daemon->canReadLine() || m_daemon->state() != QProcess::Running; }, startTimeoutMs);
    // The wait also ends when the daemon exits early; the line is then empty and the next check
    // reports what it wrote to standard error.
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
    if (m_address.isEmpty()) {
        qWarning("DBusMockBus: dbus-daemon printed no address: %s", m_daemon->readAllStandardError().constData());
        return;
    }
    m_connection = QDBusConnection::connectToBus(m_address, m_connectionName);
    if (!m_connection.isConnected())
        qWarning("DBusMockBus: cannot connect to %s: %s", qPrintable(m_address),
                 qPrintable(m_connection.lastError().message()));
}

// The mocks are ended while their bus still runs. Disconnecting by name takes the entry out of
// Qt's table, while m_connection keeps its own reference until the members are destroyed. The
// daemon pointer is null when construction stopped before creating it.
DBusMockBus::~DBusMockBus()
{
    for (auto& service : m_services)
        end(*service.process);
    m_services.clear();
    QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_daemon)
        end(*m_daemon);
}

bool DBusMockBus::startTemplate(const QString& templateName, const QString& busName, const QVariantMap& parameters,
                                Waiting waiting)
{
    QStringList arguments{QStringLiteral("--template"), templateName};
    // With no parameters the option is left out altogether; otherwise the map travels as one
    // compact JSON argument, for example {"A":1}.
    if (!parameters.isEmpty()) {
        const auto json = QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact);
        arguments << QStringLiteral("--parameters") << QString::fromUtf8(json);
    }
    return startMock(busName, arguments, waiting);
}

bool DBusMockBus::startObject(const QString& busName, const QString& path, const QString& interface)
{
    return startMock(busName, {busName, path, interface});
}

QProcessEnvironment DBusMockBus::processEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_address);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

bool DBusMockBus::startMock(const QString& busName, const QStringList& arguments, Waiting waiting)
{
    if (!isValid())
        return false;
    auto process = std::make_unique<QProcess>();
    // dbusmock connects to whichever role the template asks for: both name this bus.
    process->setProcessEnvironment(processEnvironment());
    // Nothing reads the mock's standard output, so it is discarded; its errors still show in the
    // test's own output.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(systemPython, QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
    if (!process->waitForStarted(startTimeoutMs)) {
        qWarning("DBusMockBus: python3-dbusmock did not start: %s", qPrintable(process->errorString()));
        return false;
    }
    // Recorded before the wait, so that on a timeout stopService() can find the process by its
    // name and end it.
    m_services.push_back({busName, std::move(process)});
    if (waitForName(busName, true, waiting))
        return true;
    qWarning("DBusMockBus: %s did not appear on the bus", qPrintable(busName));
    stopService(busName);
    return false;
}

// Ends the first recorded mock with this name and does nothing for an unknown one. Returning
// straight after the erase matters, because the iterator is no longer valid.
void DBusMockBus::stopService(const QString& busName)
{
    for (auto it = m_services.begin(); it != m_services.end(); ++it) {
        if (it->busName != busName)
            continue;
        end(*it->process);
        m_services.erase(it);
        // The process exit and the daemon's release of the name are separate events, so the name
        // is polled until the bus reports it gone.
        waitForName(busName, false);
        return;
    }
}

QDBusMessage DBusMockBus::mock(const QString& busName, const QString& path, const QString& method,
                               const QVariantList& arguments)
{
    return call(busName, path, QStringLiteral("org.freedesktop.DBus.Mock"), method, arguments);
}

std::optional<QDBusPendingCall> DBusMockBus::hang(const QString& busName, const QString& path, const QString& interface, int seconds)
{
    const QString hang = QStringLiteral("Hang");
    // The added method's body is a Python sleep, which occupies the mock while it runs. It is then
    // called asynchronously so the test itself goes on, with a timeout 30 s beyond the sleep: 5
    // seconds gives 35000 ms.
    const QDBusMessage added = mock(busName, path, QStringLiteral("AddMethod"),
                                    {interface, hang, QString(), QString(), QStringLiteral("import time; time.sleep(%1)").arg(seconds)});
    if (added.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    // Its own answer is of no interest; it must only not run out before the mock is free again.
    return m_connection.asyncCall(QDBusMessage::createMethodCall(busName, path, interface, hang), (seconds + 30) * 1000);
}

QList<QVariantList> DBusMockBus::methodCalls(const QString& busName, const QString& path, const QString& method)
{
    // Each call is recorded as (time stamp, arguments).
    QList<QVariantList> calls;
    const QDBusArgument list = mock(busName, path, QStringLiteral("GetMethodCalls"), {method}).arguments().value(0).value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        qulonglong time = 0;
        QVariantList arguments;
        list.beginStructure();
        // The time stamp comes first in the structure and has to be read to reach the arguments;
        // it is then dropped.
        list >> time >> arguments;
        list.endStructure();
        for (QVariant& argument : arguments) {
            // Wrapped arguments are replaced by their contents, so tests can compare plain values.
            if (argument.canConvert<QDBusVariant>())
                argument = argument.value<QDBusVariant>().variant();
        }
        calls.append(arguments);
    }
    list.endArray();
    return calls;
}

QDBusMessage DBusMockBus::call(const QString& busName, const QString& path, const QString& interface,
                               const QString& method, const QVariantList& arguments)
{
    auto message = QDBusMessage::createMethodCall(busName, path, interface, method);
    message.setArguments(arguments);
    // Blocks this thread without turning its event loop, for at most startTimeoutMs.
    return m_connection.call(message, QDBus::Block, startTimeoutMs);
}

bool DBusMockBus::waitForName(const QString& busName, bool present, Waiting waiting)
{
    const auto named = [&] {
        // A failed query counts as neither present nor absent, so polling goes on in both
        // directions.
        const auto reply = m_connection.interface()->isServiceRegistered(busName);
        return reply.isValid() && reply.value() == present;
    };
    if (waiting == Waiting::turningTheEventLoop)
        return waitUntil(named, startTimeoutMs);
    // The question is a blocking call, which turns no event loop either.
    const QDeadlineTimer deadline(startTimeoutMs);
    while (!named()) {
        // One more look after the deadline catches a name that changed during the last sleep.
        if (deadline.hasExpired())
            return named();
        QThread::msleep(5);
    }
    return true;
}

// Asks the process to terminate and kills it if it is still running after 5 s, so ending one can
// take up to about 10 s.
void DBusMockBus::end(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace quelvar::test
