#include "foundation/Clock.h"
#include "monitors/BatteryMonitor.h"
#include "platform/linux/UPowerPowerSources.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QTest>

using namespace quelvar;

namespace {

const QString upower = QString::fromLatin1(UPowerPowerSources::kService);
const QString displayDevice = QString::fromLatin1(UPowerPowerSources::kDisplayDevicePath);
const QString kCapacity = QString::fromLatin1(PowerSources::kCurrentCapacityKey);
const QString kSourceState = QString::fromLatin1(PowerSources::kPowerSourceStateKey);
const QString kCharging = QString::fromLatin1(PowerSources::kIsChargingKey);
const QString kAC = QString::fromLatin1(PowerSources::kACPower);
const QString kBattery = QString::fromLatin1(PowerSources::kBatteryPower);
const QString kUnreadable = QStringLiteral("Could not read the power sources (no power-source information) — keeping the last battery state");

QVariantMap device(const QVariant& state, const QVariant& percentage = 50.0, const QVariant& timeToEmpty = qint64(0))
{
    return {{QStringLiteral("IsPresent"), true}, {QStringLiteral("Type"), 2u}, {QStringLiteral("State"), state},
            {QStringLiteral("Percentage"), percentage}, {QStringLiteral("TimeToEmpty"), timeToEmpty}};
}

// UPower on the bus with a battery as its display device, discharging unless told otherwise.
bool startWithBattery(test::DBusMockBus& bus, double percentage, qint64 secondsToEmpty,
                      uint state = UPowerPowerSources::stateDischarging)
{
    if (!bus.startTemplate(QStringLiteral("upower"), upower))
        return false;
    const QVariantList setup{2u, state, percentage, 40.0, 70.0, 10.0, secondsToEmpty, qint64(0), true, QString(), 1u};
    return bus.mock(upower, test::kUPowerPath, QStringLiteral("SetupDisplayDevice"), setup).type() == QDBusMessage::ReplyMessage;
}

// Changes the display device as UPower would, with its change signal.
bool changeDevice(test::DBusMockBus& bus, const QVariantMap& properties)
{
    return bus.mock(upower, test::kUPowerPath, QStringLiteral("SetDeviceProperties"),
                    {QVariant::fromValue(QDBusObjectPath(displayDevice)), properties})
               .type()
        == QDBusMessage::ReplyMessage;
}

// Sends the display device's change signal with `changed`, leaving the device as it is.
bool signalChange(test::DBusMockBus& bus, const QVariantMap& changed)
{
    const QVariantList signal{QString::fromLatin1(UPowerPowerSources::kDeviceInterface), changed, QStringList()};
    return bus.mock(upower, displayDevice, QStringLiteral("EmitSignal"),
                    {QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                     QStringLiteral("sa{sv}as"), signal})
               .type()
        == QDBusMessage::ReplyMessage;
}

// The battery monitor over UPower on the bus, with every state it publishes.
struct WatchedBattery {
    explicit WatchedBattery(test::DBusMockBus& bus)
        : sources(bus.connection())
        , monitor(sources, clock)
    {
        monitor.setOnStateChanged([this](const BatteryMonitor::State& state) { published.append(state); });
    }

    UPowerPowerSources sources;
    ManualClock clock;
    BatteryMonitor monitor;
    QList<BatteryMonitor::State> published;
};

} // namespace

class UPowerPowerSourcesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The whole path on a private bus: UPower's display device read into a battery state, a
    // property change delivered as a new reading, and UPower going away.
    void followsTheDisplayDeviceOnTheBus()
    {
        test::LogCapture log;
        test::DBusMockBus bus;
        // A battery at 57.6 %, discharging, 90 minutes left.
        QVERIFY(startWithBattery(bus, 57.6, 5400));

        WatchedBattery watched(bus);
        BatteryMonitor& monitor = watched.monitor;
        QList<BatteryMonitor::State>& published = watched.published;
        QVERIFY(monitor.isReceivingNotifications());
        QCOMPARE(monitor.currentState(), (BatteryMonitor::State{58, false, false, true, 90}));
        QVERIFY(test::waitUntil([&] { return watched.sources.isFollowing(); }));

        const QVariantMap charging{{QStringLiteral("State"), 1u}};
        QVERIFY(changeDevice(bus, charging));
        QVERIFY(test::waitUntil([&] { return !published.isEmpty(); }));
        QCOMPARE(published.last(), (BatteryMonitor::State{58, true, true, true, std::nullopt}));

        bus.stopService(upower);
        QVERIFY(test::waitUntil([&] { return log.contains(kUnreadable, LogLevel::error); }));
        QCOMPARE(monitor.currentState(), published.last());
    }

    // UPower's state turns unknown for a moment while the charger comes or goes: the laptop stays
    // on its battery until UPower says otherwise, so a session stopped at a low level is not
    // brought back for a moment (and stopped, and announced, again). An unknown state with no
    // reading before it is no charger either.
    void anUnknownStateKeepsTheLastPowerSource()
    {
        test::DBusMockBus bus;
        QVERIFY(startWithBattery(bus, 9.0, 600, UPowerPowerSources::stateUnknown));
        WatchedBattery watched(bus);
        BatteryMonitor& monitor = watched.monitor;
        QList<BatteryMonitor::State>& published = watched.published;
        QVERIFY(!monitor.currentState().isOnACPower);

        const auto setState = [&](uint state) {
            published.clear();
            const QVariantMap properties{{QStringLiteral("State"), state}, {QStringLiteral("Percentage"), 20.0 + state}};
            QVERIFY(changeDevice(bus, properties));
            QVERIFY(test::waitUntil([&] { return !published.isEmpty() && published.last().percentage == qint64(20 + state); }));
        };
        setState(UPowerPowerSources::stateUnknown);
        QVERIFY(!monitor.currentState().isOnACPower);
        setState(UPowerPowerSources::stateCharging);
        QVERIFY(monitor.currentState().isOnACPower);
        setState(UPowerPowerSources::stateUnknown);
        QVERIFY(monitor.currentState().isOnACPower);
    }

    // A change is read from the signal's own values, not asked for again, and only one that
    // changes what the reading holds is passed on: UPower's poll every few seconds moves the
    // energy, the rate and the seconds left without changing the percent or the minutes.
    void eachChangeIsReadFromItsSignal()
    {
        test::DBusMockBus bus;
        QVERIFY(startWithBattery(bus, 57.6, 5400));
        WatchedBattery watched(bus);
        QList<BatteryMonitor::State>& published = watched.published;
        QVERIFY(test::waitUntil([&] { return watched.sources.isFollowing(); }));
        // Signals of values the mock's device does not hold: a reading that asked the device
        // would read 58 % still.
        QVERIFY(signalChange(bus, {{QStringLiteral("Energy"), 30.5}, {QStringLiteral("EnergyRate"), 9.5},
                              {QStringLiteral("TimeToEmpty"), qint64(5430)}, {QStringLiteral("Percentage"), 57.8}}));
        QVERIFY(signalChange(bus, {{QStringLiteral("Percentage"), 40.2}, {QStringLiteral("TimeToEmpty"), qint64(3600)}}));
        QVERIFY(test::waitUntil([&] { return !published.isEmpty(); }));
        test::drainPostedEvents();
        QCOMPARE(published, (QList<BatteryMonitor::State>{{40, false, false, true, 60}}));
    }

    // The display device is subscribed to at the first turn of the event loop and read again then: a
    // change between the launch's reading and then is passed on, once, and only when it changes what
    // a reader takes from the device.
    // A UPower that owns its name but does not answer at once holds the battery's first reading
    // no longer than the short limit; that reading then comes as a change once UPower answers.
    void aHungUPowerHoldsTheFirstReadingBriefly()
    {
        test::LogCapture log;
        test::DBusMockBus bus;
        QVERIFY(startWithBattery(bus, 57.6, 5400));
        const std::optional<QDBusPendingCall> hang = bus.hang(upower, test::kUPowerPath, upower, 2);
        QVERIFY(hang);
        UPowerPowerSources sources(bus.connection());
        sources.readAhead();
        ManualClock clock;
        QElapsedTimer timer;
        timer.start();
        BatteryMonitor monitor(sources, clock);
        QList<BatteryMonitor::State> published;
        monitor.setOnStateChanged([&published](const BatteryMonitor::State& state) { published.append(state); });
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(log.contains(QStringLiteral("UPower has not answered yet; the power sources are read once it does"), LogLevel::error));

        QVERIFY(test::waitUntil([&] { return !published.isEmpty(); }, 15000));
        QCOMPARE(published.last(), (BatteryMonitor::State{58, false, false, true, 90}));
    }

    void aChangeBeforeTheFirstTurnIsSeen_data()
    {
        QTest::addColumn<QVariantMap>("change");
        QTest::addColumn<QList<BatteryMonitor::State>>("published");
        QTest::newRow("charger plugged in") << QVariantMap{{QStringLiteral("State"), 1u}}
                                            << QList<BatteryMonitor::State>{{58, true, true, true, std::nullopt}};
        QTest::newRow("seconds within the minute") << QVariantMap{{QStringLiteral("TimeToEmpty"), qint64(5410)}}
                                                   << QList<BatteryMonitor::State>{};
    }

    void aChangeBeforeTheFirstTurnIsSeen()
    {
        QFETCH(QVariantMap, change);
        QFETCH(QList<BatteryMonitor::State>, published);
        test::DBusMockBus bus;
        QVERIFY(startWithBattery(bus, 57.6, 5400));
        WatchedBattery watched(bus);
        QCOMPARE(watched.monitor.currentState(), (BatteryMonitor::State{58, false, false, true, 90}));
        QVERIFY(changeDevice(bus, change));
        QVERIFY(!watched.sources.isFollowing());

        QVERIFY(test::waitUntil([&] { return watched.sources.isFollowing(); }, 15000));
        test::drainPostedEvents();
        QCOMPARE(watched.published, published);
    }

    // The estimate asked after a reading takes that reading; a change of the device, or UPower
    // going away, makes the next estimate ask again.
    void theEstimateFollowsEveryChange()
    {
        test::DBusMockBus bus;
        QVERIFY(startWithBattery(bus, 57.6, 5400));
        UPowerPowerSources sources(bus.connection());
        QVERIFY(sources.startChangeNotifications());
        QVERIFY(sources.copyPowerSourcesInfo());
        QCOMPARE(sources.timeRemainingEstimate(), 5400.0);

        const QVariantMap lessLeft{{QStringLiteral("TimeToEmpty"), qint64(2700)}};
        QVERIFY(changeDevice(bus, lessLeft));
        QVERIFY(test::waitUntil([&] { return sources.timeRemainingEstimate() == 2700.0; }));

        bus.stopService(upower);
        QVERIFY(test::waitUntil([&] { return sources.timeRemainingEstimate() == PowerSources::kTimeRemainingUnknown; }));
    }

    void withoutBatteryOrWithoutUPower()
    {
        test::LogCapture log;
        test::DBusMockBus bus;
        UPowerPowerSources sources(bus.connection());
        ManualClock clock;
        {
            // No UPower: the program goes on as a machine without battery, and says why once.
            BatteryMonitor monitor(sources, clock);
            QCOMPARE(monitor.currentState(), BatteryMonitor::State{});
            monitor.refreshState();
            QCOMPARE(log.count(kUnreadable), 1);
        }
        // UPower without a battery (its display device is not present): a desktop.
        QVERIFY(bus.startTemplate(QStringLiteral("upower"), upower));
        const std::optional<QVariant> info = sources.copyPowerSourcesInfo();
        QVERIFY(info);
        QCOMPARE(sources.copyPowerSourcesList(*info), std::optional<QVariant>(QVariantList()));
        QCOMPARE(sources.timeRemainingEstimate(), PowerSources::kTimeRemainingUnlimited);
    }

    void mapsTheDeviceOntoASourceDescription_data()
    {
        QTest::addColumn<QVariantMap>("device");
        QTest::addColumn<QVariantMap>("description");
        QTest::addColumn<double>("estimate");
        QTest::newRow("discharging") << device(2u, 57.4, qint64(600)) << QVariantMap{{kCapacity, qint64(57)}, {kSourceState, kBattery}, {kCharging, false}} << 600.0;
        QTest::newRow("discharging, no estimate yet") << device(2u) << QVariantMap{{kCapacity, qint64(50)}, {kSourceState, kBattery}, {kCharging, false}}
                                                      << PowerSources::kTimeRemainingUnknown;
        QTest::newRow("empty") << device(3u, 0.0) << QVariantMap{{kCapacity, qint64(0)}, {kSourceState, kBattery}, {kCharging, false}}
                               << PowerSources::kTimeRemainingUnknown;
        QTest::newRow("pending discharge") << device(6u, 80.0, qint64(60)) << QVariantMap{{kCapacity, qint64(80)}, {kSourceState, kBattery}, {kCharging, false}} << 60.0;
        QTest::newRow("charging") << device(1u, 99.5) << QVariantMap{{kCapacity, qint64(100)}, {kSourceState, kAC}, {kCharging, true}}
                                  << PowerSources::kTimeRemainingUnlimited;
        QTest::newRow("fully charged") << device(4u, 100.0) << QVariantMap{{kCapacity, qint64(100)}, {kSourceState, kAC}, {kCharging, false}}
                                       << PowerSources::kTimeRemainingUnlimited;
        QTest::newRow("pending charge") << device(5u) << QVariantMap{{kCapacity, qint64(50)}, {kSourceState, kAC}, {kCharging, false}}
                                        << PowerSources::kTimeRemainingUnlimited;
        QTest::newRow("state unknown") << device(0u) << QVariantMap{{kCapacity, qint64(50)}, {kCharging, false}} << PowerSources::kTimeRemainingUnknown;
        QTest::newRow("state a text") << device(QStringLiteral("charging")) << QVariantMap{{kCapacity, qint64(50)}} << PowerSources::kTimeRemainingUnknown;
        QTest::newRow("percentage beyond 100, not clamped") << device(2u, 104.0) << QVariantMap{{kCapacity, qint64(104)}, {kSourceState, kBattery}, {kCharging, false}}
                                                            << PowerSources::kTimeRemainingUnknown;
        QTest::newRow("percentage an integer") << device(2u, 50u) << QVariantMap{{kSourceState, kBattery}, {kCharging, false}} << PowerSources::kTimeRemainingUnknown;
        QTest::newRow("percentage not a number") << device(2u, qQNaN()) << QVariantMap{{kSourceState, kBattery}, {kCharging, false}} << PowerSources::kTimeRemainingUnknown;
        QTest::newRow("time to empty a text") << device(2u, 50.0, QStringLiteral("600")) << QVariantMap{{kCapacity, qint64(50)}, {kSourceState, kBattery}, {kCharging, false}}
                                              << PowerSources::kTimeRemainingUnknown;
    }

    void mapsTheDeviceOntoASourceDescription()
    {
        QFETCH(QVariantMap, device);
        QFETCH(QVariantMap, description);
        QFETCH(double, estimate);
        QCOMPARE(UPowerPowerSources::descriptionOf(device), description);
        QCOMPARE(UPowerPowerSources::estimateOf(device), estimate);
    }

    // Which devices make a source: a present battery or UPS. Without the two properties that say
    // so, nothing can be told, which is a failed read rather than a desktop.
    void listsOnlyAPresentBattery()
    {
        UPowerPowerSources sources(QDBusConnection(QStringLiteral("not connected")));
        const QVariantList one{displayDevice};
        QVariantMap battery = device(2u);
        QCOMPARE(sources.copyPowerSourcesList(battery), std::optional<QVariant>(one));
        battery.insert(QStringLiteral("Type"), 3u);
        QCOMPARE(sources.copyPowerSourcesList(battery), std::optional<QVariant>(one));
        battery.insert(QStringLiteral("Type"), 0u);
        QCOMPARE(sources.copyPowerSourcesList(battery), std::optional<QVariant>(QVariantList()));
        battery.insert(QStringLiteral("IsPresent"), 1);
        QCOMPARE(sources.copyPowerSourcesList(battery), std::nullopt);
        QCOMPARE(sources.copyPowerSourcesList(QVariantMap()), std::nullopt);
        QCOMPARE(sources.copyPowerSourcesInfo(), std::nullopt);
    }
};

QUELVAR_TEST(UPowerPowerSourcesTest);
#include "UPowerPowerSourcesTest.moc"
