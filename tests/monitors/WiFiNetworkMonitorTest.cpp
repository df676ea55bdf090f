/*
 * Tests how WiFiNetworkMonitor turns Wi-Fi, path, location and activation events into readings,
 * reports and log lines. A test adjusts the simulated services of a Machine, calls create(),
 * triggers events and compares the recorded reports. Path updates arrive on a queue and, like SSID
 * changes, are read on a later turn of the main loop, so tests wait or drain posted events before
 * comparing; activation and refresh() report before they return. Apart from explicit refreshes, a
 * reading equal to the previous one is not reported.
 */
#include "monitors/WiFiNetworkMonitor.h"
#include "platform/sim/SimApplicationActivation.h"
#include "platform/sim/SimLocationAuthorization.h"
#include "platform/sim/SimUrlOpener.h"
#include "platform/sim/SimWiFiClient.h"
#include "platform/sim/SimWiFiPathMonitor.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QThread>

#include <memory>

using namespace quelvar;

namespace {

using Status = WiFiNetworkMonitor::AuthorizationStatus;
using PathStatus = WiFiPathMonitor::PathStatus;

const QString kCategory = QStringLiteral("WiFiNetworkMonitor");
const QString kHomeLine = QStringLiteral("WiFi state: connected=true SSID=Home auth=authorized");

// The simulated services, and a monitor on them whose reports are recorded with the thread they
// arrived on. The machine starts on the network "Home" with location access granted.
struct Machine {
    SimWiFiClient wifi;
    SimWiFiPathMonitor path;
    SimLocationAuthorization location;
    SimApplicationActivation application;
    SimUrlOpener urlOpener;
    test::LogCapture log;
    // Declared after the services it refers to, so it is destroyed before them.
    std::unique_ptr<WiFiNetworkMonitor> monitor;
    QList<WiFiNetworkState> reports;
    bool reportedOffMainThread = false;

    // Only sets up the services. The monitor reads them while it is being constructed, so a test
    // that needs another starting state changes it between this and create().
    Machine()
    {
        wifi.setSSID(QStringLiteral("Home"));
        path.setStatus(PathStatus::satisfied);
        location.setStatus(LocationAuthorization::kAuthorizedWhenInUse);
    }

    // The callback is installed once the constructor has finished, which is why the first reading
    // never appears in `reports`. It captures `this`, so a Machine has to stay where it is after
    // this call.
    void create()
    {
        monitor = std::make_unique<WiFiNetworkMonitor>(wifi, path, location, application, urlOpener);
        monitor->setOnStateChanged([this](const WiFiNetworkState& state) {
            reports.append(state);
            // The flag is never cleared: a single report from another thread is enough to fail the
            // test that checks it.
            if (QThread::currentThread() != qApp->thread())
                reportedOffMainThread = true;
        });
    }

    QStringList lines() const { return log.texts(kCategory); }
};

// Leaves isReadable at its default, which is what a reading of working Wi-Fi is expected to carry;
// the unreadable case changes it afterwards.
WiFiNetworkState state(bool connected, const std::optional<QString>& ssid, Status authorization)
{
    return WiFiNetworkState{connected, ssid, authorization};
}

} // namespace

class WiFiNetworkMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The status is a plain int so that rows can hold values outside the known range 0 to 4. Those
    // must become "unsupported" rather than fall into a neighbouring case, while 1 and 2 share
    // "denied" and 3 and 4 share "authorized".
    void platformStatusMapsToAuthorization_data()
    {
        QTest::addColumn<int>("platformStatus");
        QTest::addColumn<Status>("expected");
        QTest::addColumn<QString>("logged");
        QTest::newRow("not determined") << 0 << Status::notDetermined << "notDetermined";
        QTest::newRow("restricted") << 1 << Status::denied << "denied";
        QTest::newRow("denied") << 2 << Status::denied << "denied";
        QTest::newRow("always") << 3 << Status::authorized << "authorized";
        QTest::newRow("when in use") << 4 << Status::authorized << "authorized";
        QTest::newRow("added later") << 5 << Status::unsupported << "unsupported";
        QTest::newRow("negative") << -1 << Status::unsupported << "unsupported";
    }

    void platformStatusMapsToAuthorization()
    {
        QFETCH(int, platformStatus);
        QFETCH(Status, expected);
        QFETCH(QString, logged);
        Machine m;
        m.location.setStatus(platformStatus);
        m.create();
        QCOMPARE(m.monitor->currentState().authorization, expected);
        // Comparing the whole list also proves that creation logs exactly one line.
        QCOMPARE(m.lines(), QStringList{QStringLiteral("WiFi state: connected=true SSID=Home auth=") + logged});
    }

    void firstReadingIsTakenAtCreationAndReachesNobody()
    {
        Machine m;
        m.create();
        QCOMPARE(m.monitor->currentState(), state(true, QStringLiteral("Home"), Status::authorized));
        QVERIFY(m.reports.isEmpty());
        QVERIFY(m.wifi.isMonitoring());
        QCOMPARE(m.path.queueLabel(), QStringLiteral("com.mirtel.wifimonitor.path"));
    }

    void identicalReadingReportsOnceWhileRefreshAlwaysReports()
    {
        Machine m;
        m.create();
        // Removes the line logged at creation, so from here on log lines and reports can be
        // counted alike.
        m.log.clear();

        m.monitor->refresh();
        m.monitor->refresh();
        QCOMPARE(m.reports.size(), 2);
        QCOMPARE(m.lines(), QStringList({kHomeLine, kHomeLine}));

        // Two events for one change: two readings, one report.
        m.wifi.changeSSID(QStringLiteral("Office"));
        m.wifi.changeSSID(QStringLiteral("Office"));
        QCOMPARE(m.reports.size(), 2); // events are read on a later turn of the loop
        test::drainPostedEvents();
        QCOMPARE(m.reports.size(), 3);
        QCOMPARE(m.reports.last(), state(true, QStringLiteral("Office"), Status::authorized));
        // Activation reads at once; the same reading again is not reported.
        m.application.becomeActive();
        QCOMPARE(m.reports.size(), 3);
        // The log follows the reports, not the readings: two refreshes and one change to "Office"
        // give three lines, though the second SSID event and the activation were read as well.
        QCOMPARE(m.lines().size(), 3);
    }

    void losingWiFiReportsOnceWithoutSSID()
    {
        Machine m;
        m.create();
        m.log.clear();
        // Cleared before the path updates, so whichever reading comes first already sees no SSID
        // and no half-changed state is reported in between.
        m.wifi.setSSID(std::nullopt);
        m.path.update(PathStatus::unsatisfied);
        m.path.update(PathStatus::unsatisfied);
        // Delivery on the queue only schedules a reading on the main loop. Waiting for both
        // deliveries and then draining makes sure a wrong second report would be in the list
        // before it is compared.
        QVERIFY(test::waitUntil([&] { return m.path.deliveredUpdates() == 2; }));
        test::drainPostedEvents();
        QCOMPARE(m.reports, QList<WiFiNetworkState>{state(false, std::nullopt, Status::authorized)});
        QCOMPARE(m.lines(), QStringList{QStringLiteral("WiFi state: connected=false SSID=<nil> auth=authorized")});
    }

    // While nothing reports Wi-Fi the reading says so, not merely "not connected", and it is
    // reported again once Wi-Fi can be read.
    void unreadableWiFiIsReportedAsSuch()
    {
        Machine m;
        m.create();
        m.wifi.setSSID(std::nullopt);
        m.path.setStatus(PathStatus::unsatisfied);
        m.path.setReadable(false);
        QVERIFY(test::waitUntil([&] { return !m.reports.isEmpty(); }));
        WiFiNetworkState unreadable = state(false, std::nullopt, Status::authorized);
        // The only difference from an ordinary "not connected" reading.
        unreadable.isReadable = false;
        QCOMPARE(m.reports.last(), unreadable);

        m.path.setReadable(true);
        QVERIFY(test::waitUntil([&] { return m.reports.size() == 2; }));
        // Connection, SSID and authorization equal those of the report before, so this second
        // report arrives only because isReadable takes part in the comparison.
        QCOMPARE(m.reports.last(), state(false, std::nullopt, Status::authorized));
    }

    void pathUpdateOnTheQueueIsHandledOnTheMainThread()
    {
        Machine m;
        // Starts without Wi-Fi so that the update below changes the reading. From the default
        // "satisfied" it would be a repeat, nothing would be reported and the wait would run out.
        m.path.setStatus(PathStatus::unsatisfied);
        m.create();
        m.path.update(PathStatus::satisfied);
        QVERIFY(test::waitUntil([&] { return !m.reports.isEmpty(); }));
        QCOMPARE(m.path.deliveredUpdates(), 1);
        QVERIFY(!m.reportedOffMainThread);
        QCOMPARE(m.reports, QList<WiFiNetworkState>{state(true, QStringLiteral("Home"), Status::authorized)});

        // Other paths count as not connected.
        m.path.update(PathStatus::requiresConnection);
        QVERIFY(test::waitUntil([&] { return m.reports.size() == 2; }));
        QVERIFY(!m.reports.last().isWiFiConnected);
    }

    void failedSubscriptionIsLoggedAndOtherEventsStillRefresh()
    {
        Machine m;
        // Has to precede create(), because the monitor subscribes while it is being set up.
        m.wifi.setStartFailure(QStringLiteral("The operation couldn’t be completed."));
        m.create();
        QVERIFY(m.log.contains(QStringLiteral("Failed to subscribe to SSID change events: The operation couldn’t be completed."),
            LogLevel::error));
        QVERIFY(!m.wifi.isMonitoring());

        // With SSID events unavailable, the three remaining triggers are tried in turn: path
        // update, location answer, activation. Each step alters one field first, since an
        // unchanged reading would go unreported and prove nothing.
        m.wifi.setSSID(QStringLiteral("Office"));
        m.path.update(PathStatus::satisfied);
        QVERIFY(test::waitUntil([&] { return m.reports.size() == 1; }));
        m.location.answer(LocationAuthorization::kDenied);
        test::drainPostedEvents();
        m.wifi.setSSID(QStringLiteral("Cafe"));
        // Read at once, so the comparison needs no drain in between.
        m.application.becomeActive();
        QCOMPARE(m.reports,
            QList<WiFiNetworkState>({state(true, QStringLiteral("Office"), Status::authorized),
                state(true, QStringLiteral("Office"), Status::denied), state(true, QStringLiteral("Cafe"), Status::denied)}));
    }

    // `reports` counts what arrives after creation. Each row expects one outcome out of three: a
    // permission request, the settings page, or a fresh reading.
    void locationPermissionRequestFollowsTheStatus_data()
    {
        QTest::addColumn<int>("platformStatus");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("opensSettings");
        QTest::addColumn<int>("reports");
        QTest::newRow("not determined asks") << 0 << 1 << false << 0;
        QTest::newRow("restricted opens settings") << 1 << 0 << true << 0;
        QTest::newRow("denied opens settings") << 2 << 0 << true << 0;
        QTest::newRow("always reads again") << 3 << 0 << false << 1;
        QTest::newRow("when in use reads again") << 4 << 0 << false << 1;
        QTest::newRow("unknown reads again") << 9 << 0 << false << 1;
    }

    void locationPermissionRequestFollowsTheStatus()
    {
        QFETCH(int, platformStatus);
        QFETCH(int, requests);
        QFETCH(bool, opensSettings);
        QFETCH(int, reports);
        Machine m;
        m.location.setStatus(platformStatus);
        m.create();
        m.monitor->requestLocationPermission();
        // Lets anything scheduled run first, so the rows expecting 0 reports cannot pass merely
        // because a report was still on its way.
        test::drainPostedEvents();

        QCOMPARE(m.location.requestCount(), requests);
        // Asking comes with bringing the application forward, so the question is seen.
        QCOMPARE(m.application.activationCount(), requests);
        const QList<QUrl> settings{QUrl(QStringLiteral(
            "x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices"))};
        // Comparing the whole list checks both that the page is opened once and that the other
        // rows open nothing.
        QCOMPARE(m.urlOpener.opened(), opensSettings ? settings : QList<QUrl>());
        // In the rows expecting 1 the reading equals the one from creation, so it is reported as
        // refresh() would, without the check for repeats.
        QCOMPARE(m.reports.size(), reports);
    }

    void answerToTheRequestIsReportedWithoutAnotherCall()
    {
        Machine m;
        m.location.setStatus(LocationAuthorization::kNotDetermined);
        m.create();
        m.monitor->requestLocationPermission();
        // The answer alone has to trigger the reading. Authorization goes from notDetermined to
        // authorized, so it differs from the first reading and is reported once.
        m.location.answer(LocationAuthorization::kAuthorizedWhenInUse);
        test::drainPostedEvents();
        QCOMPARE(m.location.requestCount(), 1);
        QCOMPARE(m.reports, QList<WiFiNetworkState>{state(true, QStringLiteral("Home"), Status::authorized)});
    }

    void teardownStopsEveryEventAndDropsPendingReadings()
    {
        Machine m;
        // Makes the first check below meaningful: an error while stopping the Wi-Fi events is
        // logged and must not keep the teardown from cancelling the path monitor and removing the
        // location handler.
        m.wifi.setStopFailure(QStringLiteral("busy"));
        m.create();
        m.wifi.setSSID(QStringLiteral("Office"));
        m.wifi.changeSSID(QStringLiteral("Office"));
        m.path.update(PathStatus::unsatisfied);
        // No drain before this line, so the SSID reading is still pending when the monitor goes.
        // Draining earlier would deliver a report and leave nothing to drop.
        m.monitor.reset();

        QVERIFY(m.log.contains(QStringLiteral("stopMonitoringAllEvents failed: busy"), LogLevel::error));
        QVERIFY(!m.wifi.isMonitoring());
        QVERIFY(m.path.isCancelled());
        QVERIFY(!m.location.hasChangeHandler());
        // The readings scheduled before the end find no monitor.
        test::drainPostedEvents();
        // Activation is handled without the event loop, so it needs its own check besides the
        // drained events.
        m.application.becomeActive();
        QVERIFY(m.reports.isEmpty());
    }
};

QUELVAR_TEST(WiFiNetworkMonitorTest);
#include "WiFiNetworkMonitorTest.moc"
