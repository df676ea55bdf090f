/*
 * Runs the Linux Wi-Fi adapter against a mocked NetworkManager on D-Bus and checks the SSID, path
 * status and log lines it gives as properties change and as the daemon leaves or arrives. A test
 * changes the mock's properties, turns the event loop until the adapter shows the new state, and
 * then compares. The event recorder is attached only once the adapter's first reading is in, so
 * its counts start from a known state and grow through the test.
 */
#include "foundation/SerialQueue.h"
#include "platform/linux/NetworkManagerWiFi.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>

#include <atomic>

using namespace quelvar;

namespace {

using PathStatus = WiFiPathMonitor::PathStatus;

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
// Control calls go to this object, with the path of the object they concern as an argument, not to
// the device or access point itself.
const QString kMockRoot = QStringLiteral("/org/freedesktop");
const QString kWireless = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPoint = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
// NetworkManager's own numbers for a device's State. With an access point active, the tests expect
// 100 to read as satisfied and 30 as unsatisfied.
constexpr int kActivated = 100;
constexpr int kDisconnected = 30;
const QString kAbsentLine = QStringLiteral("NetworkManager is not on the system bus; Wi-Fi reads as not connected");

// Sends the path as a D-Bus variant that holds an object path. A bare QString would go out as a
// string, which is another D-Bus type.
QVariant objectPath(const QString& path)
{
    return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusObjectPath(path))));
}

// NetworkManager's template on a private bus, with one wireless device "wlan0".
struct NetworkManagerMock {
    test::DBusMockBus bus;
    QString device;

    // Must succeed before addAccessPoint(), which passes on the device path stored here. `waiting`
    // decides whether the event loop turns while the template comes up, and so whether an adapter
    // that already exists gets to run meanwhile.
    bool start(int deviceState, test::DBusMockBus::Waiting waiting = test::DBusMockBus::Waiting::turningTheEventLoop)
    {
        if (!bus.startTemplate(QStringLiteral("networkmanager"), kService, {}, waiting))
            return false;
        // The mock answers with the new device's object path. Its active access point then starts
        // as "/", NetworkManager's value for none.
        device = control(QStringLiteral("AddWiFiDevice"), {QStringLiteral("wlan0"), QStringLiteral("wlan0"), deviceState});
        // The template leaves out the device's active access point.
        return !device.isEmpty()
            && bus.mock(kService, device, QStringLiteral("AddProperty"), {kWireless, QStringLiteral("ActiveAccessPoint"), objectPath(QStringLiteral("/"))})
                   .type() == QDBusMessage::ReplyMessage;
    }

    // Returns the access point's object path. Adding it does not make it the active one: a test
    // must still point the device's ActiveAccessPoint at it.
    QString addAccessPoint(const QString& name, const QString& ssid)
    {
        return control(QStringLiteral("AddAccessPoint"),
            {device, name, ssid, QStringLiteral("00:11:22:33:44:55"), 2u, 2437u, 54000u, QVariant::fromValue<uchar>(80), 0u});
    }

    // Sets a property and announces it, as NetworkManager does.
    bool set(const QString& path, const QString& interface, const QString& name, const QVariant& value)
    {
        return bus.mock(kService, kMockRoot, QStringLiteral("SetProperty"), {path, interface, name, value}).type()
            == QDBusMessage::ReplyMessage;
    }

    QString control(const QString& method, const QVariantList& arguments)
    {
        const QDBusMessage reply = bus.mock(kService, kMockRoot, method, arguments);
        if (reply.type() != QDBusMessage::ReplyMessage)
            qWarning("%s failed: %s", qPrintable(method), qPrintable(reply.errorMessage()));
        // A reply without arguments gives an empty string, as value(0) then yields an invalid
        // QVariant; start() takes an empty device path as a failure.
        return reply.arguments().value(0).toString();
    }
};

// The events the adapter delivers.
struct Events {
    // The path handler is run through this queue while the test polls from its own thread, so the
    // two values it writes are atomic.
    SerialQueue queue{QStringLiteral("test.wifi.path")};
    // Holds the interface named by each callback, not the SSID, so its size is the number of
    // changes reported.
    QStringList ssidChanges;
    std::atomic<int> pathUpdates{0};
    // Starts at a status no test expects, so a comparison cannot pass before an update has come.
    std::atomic<PathStatus> lastPath{PathStatus::requiresConnection};

    // The tests rely on subscribing alone reporting nothing: the first path update they count must
    // come from a later change.
    void follow(NetworkManagerWiFi& wifi)
    {
        QCOMPARE(wifi.startMonitoringSSIDChanges([this](const QString& interface) { ssidChanges.append(interface); }),
            std::nullopt);
        wifi.start(queue, [this](PathStatus status) {
            // Stored before the count goes up, so a test that has seen the new count reads the
            // status that belongs to it.
            lastPath = status;
            ++pathUpdates;
        });
    }
};

} // namespace

class NetworkManagerWiFiTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One adapter goes through four changes in turn, and the counts add up: a switch of access
    // point (one SSID change), a new name (two), a disconnect (one path update) and an unreadable
    // name (three).
    void readsTheActiveAccessPointAndFollowsItsChanges()
    {
        NetworkManagerMock nm;
        QVERIFY(nm.start(kActivated));
        const QString home = nm.addAccessPoint(QStringLiteral("home"), QStringLiteral("Home"));
        const QString office = nm.addAccessPoint(QStringLiteral("office"), QStringLiteral("Office ☕"));
        QVERIFY(nm.set(nm.device, kWireless, QStringLiteral("ActiveAccessPoint"), objectPath(home)));

        // Set up before the adapter, so that whatever its first reading logs is caught.
        test::LogCapture log;
        NetworkManagerWiFi wifi(nm.bus.connection());
        // The first reading is taken off the main thread; until it arrives there is no network.
        QCOMPARE(wifi.ssid(), std::nullopt);
        QVERIFY(test::waitUntil([&] { return wifi.ssid().has_value(); }));
        QCOMPARE(wifi.ssid(), std::optional<QString>(QStringLiteral("Home")));
        QCOMPARE(wifi.currentPathStatus(), PathStatus::satisfied);
        QVERIFY(wifi.isReadable());
        QVERIFY(log.texts(QStringLiteral("NetworkManager")).isEmpty());

        Events events;
        events.follow(wifi);
        // The device stays activated, so this is an SSID change only: the path count is still 0
        // when the disconnect below raises it to 1.
        QVERIFY(nm.set(nm.device, kWireless, QStringLiteral("ActiveAccessPoint"), objectPath(office)));
        QVERIFY(test::waitUntil([&] { return !events.ssidChanges.isEmpty(); }));
        QCOMPARE(events.ssidChanges, QStringList{QStringLiteral("wlan0")});
        QCOMPARE(wifi.ssid(), std::optional<QString>(QStringLiteral("Office ☕")));

        // An SSID is bytes: invalid UTF-8 is replaced, not dropped.
        QVERIFY(nm.set(office, kAccessPoint, QStringLiteral("Ssid"), QByteArray("Caf\xe9")));
        QVERIFY(test::waitUntil([&] { return events.ssidChanges.size() == 2; }));
        // The lone byte 0xE9 starts a UTF-8 sequence that never continues, so the four bytes
        // become "Caf" and one U+FFFD.
        QCOMPARE(wifi.ssid(), std::optional<QString>(QStringLiteral("Caf\uFFFD")));

        // Another access point's name changing is no change of ours.
        QVERIFY(nm.set(home, kAccessPoint, QStringLiteral("Ssid"), QByteArray("Elsewhere")));
        // Sent after the other access point's new name, so the path update it causes is the cue to
        // check that the SSID count has stayed at 2.
        QVERIFY(nm.set(nm.device, QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("State"),
            QVariant::fromValue(uint(kDisconnected))));
        QVERIFY(test::waitUntil([&] { return events.pathUpdates.load() == 1; }));
        QCOMPARE(events.lastPath.load(), PathStatus::unsatisfied);
        QCOMPARE(wifi.currentPathStatus(), PathStatus::unsatisfied);
        QCOMPARE(events.ssidChanges.size(), 2);

        // A name of the wrong type: logged, read as no name.
        QVERIFY(nm.set(office, kAccessPoint, QStringLiteral("Ssid"), QStringLiteral("not bytes")));
        // The device is still disconnected, yet losing a readable name counts as a change.
        QVERIFY(test::waitUntil([&] { return events.ssidChanges.size() == 3; }));
        QCOMPARE(wifi.ssid(), std::nullopt);
        QVERIFY(log.contains(QStringLiteral("NetworkManager access point %1 has an SSID of the wrong type; no SSID").arg(office),
            LogLevel::error));
    }

    // A daemon that leaves makes Wi-Fi unreadable, not merely disconnected, and the path monitor
    // hears of it.
    void serviceThatGoesAwayReadsAsNotConnected()
    {
        NetworkManagerMock nm;
        QVERIFY(nm.start(kActivated));
        QVERIFY(nm.set(nm.device, kWireless, QStringLiteral("ActiveAccessPoint"),
            objectPath(nm.addAccessPoint(QStringLiteral("home"), QStringLiteral("Home")))));
        test::LogCapture log;
        NetworkManagerWiFi wifi(nm.bus.connection());
        // Waits for the connected state before following, so that the daemon's leaving is a real
        // change from satisfied to unsatisfied.
        QVERIFY(test::waitUntil([&] { return wifi.currentPathStatus() == PathStatus::satisfied; }));
        Events events;
        events.follow(wifi);

        nm.bus.stopService(kService);
        // A reading under way as the daemon goes can still find its device list and nothing else;
        // the one its leaving starts finds no daemon.
        QVERIFY(test::waitUntil([&] {
            // These need not come true in the same turn, so they are awaited together. Going from
            // "Home" to no name is a single SSID change.
            return !wifi.isReadable() && events.ssidChanges.size() == 1 && !log.texts(QStringLiteral("NetworkManager")).isEmpty();
        }));
        // At least one, not exactly one: a reading caught midway may report too. Only the last
        // status is compared.
        QVERIFY(test::waitUntil([&] { return events.pathUpdates.load() >= 1; }));
        QCOMPARE(events.lastPath.load(), PathStatus::unsatisfied);
        QCOMPARE(wifi.ssid(), std::nullopt);
        QCOMPARE(wifi.currentPathStatus(), PathStatus::unsatisfied);
        QCOMPARE(log.texts(QStringLiteral("NetworkManager")),
            QStringList{QStringLiteral("NetworkManager left the system bus; Wi-Fi reads as not connected")});
    }

    // NetworkManager's name is followed from the first turn of the event loop; a daemon that
    // arrives between the first reading and then is read once the subscription is made.
    void aServiceThatArrivesBeforeTheFirstTurnIsRead()
    {
        NetworkManagerMock nm;
        QVERIFY(nm.bus.isValid());
        NetworkManagerWiFi wifi(nm.bus.connection());
        // Turning the event loop here would let the adapter subscribe before the daemon is up, and
        // the case under test would not arise.
        QVERIFY(nm.start(kActivated, test::DBusMockBus::Waiting::withoutTheEventLoop));
        QVERIFY(nm.set(nm.device, kWireless, QStringLiteral("ActiveAccessPoint"),
            objectPath(nm.addAccessPoint(QStringLiteral("home"), QStringLiteral("Home")))));
        // Shows that none of the calls above has let the adapter subscribe yet.
        QVERIFY(!wifi.isFollowing());
        QVERIFY(test::waitUntil([&] { return wifi.ssid() == std::optional<QString>(QStringLiteral("Home")); }, 15000));
        QCOMPARE(wifi.currentPathStatus(), PathStatus::satisfied);
    }

    void missingServiceLogsOnceAndReadsAsNotConnected()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        test::LogCapture log;
        NetworkManagerWiFi wifi(bus.connection());
        // The log line marks the end of the first reading. Until then there is no SSID either, so
        // the checks below would prove nothing.
        QVERIFY(test::waitUntil([&] { return !log.texts(QStringLiteral("NetworkManager")).isEmpty(); }));
        QCOMPARE(wifi.ssid(), std::nullopt);
        QCOMPARE(wifi.currentPathStatus(), PathStatus::unsatisfied);
        QVERIFY(!wifi.isReadable());
        QCOMPARE(log.texts(QStringLiteral("NetworkManager")), QStringList{kAbsentLine});
        QVERIFY(log.contains(kAbsentLine, LogLevel::error));

        // When it arrives, its state is read, and the path monitor hears that it can be.
        Events events;
        events.follow(wifi);
        QVERIFY(bus.startTemplate(QStringLiteral("networkmanager"), kService));
        QVERIFY(test::waitUntil([&] { return log.contains(QStringLiteral("NetworkManager is on the system bus")); }));
        QVERIFY(wifi.isReadable());
        // The template has no device, so the status is unsatisfied before and after. The update
        // comes because Wi-Fi has become readable.
        QVERIFY(test::waitUntil([&] { return events.pathUpdates.load() == 1; }));
        QCOMPARE(wifi.currentPathStatus(), PathStatus::unsatisfied);
    }
};

// Q_OBJECT in a .cpp file needs the .moc include that follows, or the class's meta-object code is
// missing when linking.
QUELVAR_TEST(NetworkManagerWiFiTest);
#include "NetworkManagerWiFiTest.moc"
