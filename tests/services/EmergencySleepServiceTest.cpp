/*
 * Runs the sleep service against a simulated machine and checks how it reads consent, launches a
 * service that is down, handles a request that overstays, and picks a route for root, unattended
 * and interactive callers. Each test first sets the simulated consent, identity or process
 * results, then builds the service on that platform and makes the blocking calls through a helper
 * that keeps the main event loop turning. Return values, the simulation's counters and the
 * captured log lines are compared afterwards, so the wording of the service's log is part of what
 * is tested.
 */
#include "foundation/MainThread.h"
#include "platform/sim/SimPlatform.h"
#include "services/EmergencySleepService.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <future>

using namespace quelvar;

// QTest stores table values by metatype, so the optional types used as columns are declared here,
// at global scope as the macro requires, before addColumn or QFETCH uses them.
Q_DECLARE_METATYPE(std::optional<quelvar::AutomationConsent>)
Q_DECLARE_METATYPE(std::optional<quelvar::UnattendedSleepObstacle>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

using namespace std::chrono_literals;

const QString kStartingLine = QStringLiteral(
    "Automation consent unreadable while System Events is down (OSStatus -600) — starting it and asking again");
// The text names 10 s although the test that expects it sets a time-out of 0.2 s: the wording is
// fixed and does not follow the setting.
const QString kStalledLine = QStringLiteral(
    "unattended System Events sleep did not return within 10 s — the unattended path stays shut until it does");

// Runs a call that blocks, as its callers do, off the main thread, and keeps the main thread's
// event loop turning meanwhile so that calls posted to it are delivered.
template <class Call>
auto offMainThread(Call call)
{
    // The async policy is needed: with the default one the call could be deferred, wait_for would
    // never report ready, and get() would then run the call on the main thread. The call has ended
    // by the time this function returns, so callers may capture their locals by reference.
    auto result = std::async(std::launch::async, std::move(call));
    test::waitUntil([&] { return result.wait_for(0s) == std::future_status::ready; }, 10000);
    // Hands on the call's value, or rethrows its exception here in the test. If the wait above
    // gave up, this blocks until the call ends, with the event loop standing still.
    return result.get();
}

// The simulated machine, with the real clock where a test waits for a time-out to pass.
struct Machine {
    // Declared first, so the capture is in place before the simulation is built and goes away
    // after it.
    test::LogCapture log;
    SimPlatform sim;
    // Initialised from sim, so it has to stay below it. Services must be built from this member
    // and not from a new sim.platform(), or the clock chosen in the constructor is lost.
    Platform platform = sim.platform();

    explicit Machine(bool realClock = false)
    {
        if (realClock)
            platform.clock = &Clock::system();
    }

    // Keeps one category only, so that lines logged by other parts do not upset the tests that
    // compare the whole list.
    QStringList lines() const { return log.texts(QStringLiteral("EmergencySleep")); }
};

// Both values are in seconds: 0.2 is checked below as 200 ms. The other settings keep their
// defaults.
EmergencySleepService::Settings launchWait(double launchTimeout, double pollInterval)
{
    EmergencySleepService::Settings settings;
    settings.launchTimeout = launchTimeout;
    settings.pollInterval = pollInterval;
    return settings;
}

} // namespace

class EmergencySleepServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only four codes say something about consent: 0 grants it, -1744 means not asked yet, and
    // -1743 and -1742 both count as denied. Any other code gives an empty consent instead of a
    // denial, and therefore the "unreadable" obstacle.
    void readsEachConsentCode_data()
    {
        QTest::addColumn<qint32>("status");
        QTest::addColumn<std::optional<AutomationConsent>>("consent");
        QTest::addColumn<std::optional<UnattendedSleepObstacle>>("obstacle");
        // Values are wrapped in the exact optional type of their column, since QTest rejects a
        // streamed value of another type.
        QTest::newRow("granted") << 0 << std::optional(AutomationConsent::granted) << std::optional<UnattendedSleepObstacle>();
        QTest::newRow("not asked") << -1744 << std::optional(AutomationConsent::notAsked)
                                   << std::optional(UnattendedSleepObstacle::missingConsent(AutomationConsent::notAsked));
        QTest::newRow("refused") << -1743 << std::optional(AutomationConsent::denied)
                                 << std::optional(UnattendedSleepObstacle::missingConsent(AutomationConsent::denied));
        QTest::newRow("not permitted") << -1742 << std::optional(AutomationConsent::denied)
                                       << std::optional(UnattendedSleepObstacle::missingConsent(AutomationConsent::denied));
        QTest::newRow("other code") << -1728 << std::optional<AutomationConsent>()
                                    << std::optional(UnattendedSleepObstacle::consentUnreadable());
        // No status after launch is set for this code, so the row sits out the whole launch wait
        // before the obstacle is known.
        QTest::newRow("service down") << -600 << std::optional<AutomationConsent>()
                                      << std::optional(UnattendedSleepObstacle::consentUnreadable());
    }

    void readsEachConsentCode()
    {
        QFETCH(qint32, status);
        QFETCH(std::optional<AutomationConsent>, consent);
        QFETCH(std::optional<UnattendedSleepObstacle>, obstacle);
        // The plain mapping from code to consent is checked first, then the same code on its way
        // through the service.
        QCOMPARE(automationConsent(status), consent);

        // The real clock lets the launch wait of the -600 row run out; 0.05 s keeps that row
        // short.
        Machine m(true);
        m.sim.systemSleep.setConsentStatus(status);
        EmergencySleepService service(m.platform, launchWait(0.05, 0.005));
        QCOMPARE(offMainThread([&] { return service.unattendedSleepObstacle(); }), obstacle);
        // The line is expected for each code but 0, so this also proves that a granted consent
        // logs no such line.
        QCOMPARE(m.lines().contains(QStringLiteral("Automation consent for System Events not granted: OSStatus %1").arg(status)),
                 status != 0);
    }

    // The first read gives -600, one launch turns the simulated status to 0, and the second read
    // returns that: one launch, two reads. The 3 s are only an upper limit, and no line about
    // missing consent may follow the starting line.
    void readsTheConsentAgainOnceTheServiceIsUp()
    {
        Machine m;
        m.sim.systemSleep.setConsentStatus(-600);
        m.sim.systemSleep.setStatusAfterLaunch(0);
        EmergencySleepService service(m.platform, launchWait(3.0, 0.001));
        QCOMPARE(offMainThread([&] { return service.consentStatus(false); }), 0);
        QCOMPARE(m.sim.systemSleep.launches(), 1);
        QCOMPARE(m.sim.systemSleep.consentReads(), 2);
        QCOMPARE(m.lines(), QStringList{kStartingLine});
    }

    // The status stays at -600 after the launch, so the service polls until its 0.2 s are over and
    // then returns the last code.
    void givesUpWhenTheServiceNeverComesUp()
    {
        Machine m(true);
        m.sim.systemSleep.setConsentStatus(-600);
        EmergencySleepService service(m.platform, launchWait(0.2, 0.01));
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(offMainThread([&] { return service.consentStatus(false); }), -600);
        // The lower bound proves that the full wait was used. The upper one is wide, so a busy
        // machine does not fail the test.
        QVERIFY(elapsed.elapsed() >= 200);
        QVERIFY(elapsed.elapsed() < 5000);
        // Polling every 0.01 s for 0.2 s leaves room for about 20 reads; asking for 3 proves
        // repeated polling without depending on thread timing.
        QVERIFY(m.sim.systemSleep.consentReads() >= 3);
        QCOMPARE(m.lines(), QStringList({kStartingLine,
                                         QStringLiteral("System Events did not come up in time — Automation consent is unreadable right now"),
                                         QStringLiteral("Automation consent for System Events not granted: OSStatus -600")}));
        // lines() carries no levels, so the second line is looked up again to check that giving up
        // is logged as an error.
        QVERIFY(m.log.contains(m.lines().at(1), LogLevel::error));
    }

    // Holds a request open past its time-out to show both halves of the rule: until it returns,
    // the interactive and the unattended path both refuse to send, and once it has returned the
    // next request goes out normally.
    void aSlowUnattendedSendShutsThePathUntilItReturns()
    {
        Machine m;
        std::promise<void> release;
        // A shared future can be copied along with the request lambda. Once the promise is set
        // every later wait returns at once, which the second request at the end relies on.
        std::shared_future<void> released = release.get_future().share();
        // Counted on the thread that runs the request and read on the main thread, hence atomic.
        std::atomic<int> requests = 0;
        EmergencySleepService::Settings settings;
        settings.sendTimeout = 0.2;
        settings.sleepRequest = [&requests, released] {
            ++requests;
            released.wait();
            return true;
        };
        EmergencySleepService service(m.platform, settings);
        // Plain variables are enough here because the handler runs on the main thread, which
        // stalledOnMain confirms.
        int stalls = 0;
        bool stalledOnMain = false;
        service.setOnUnattendedSendStalled([&] {
            ++stalls;
            stalledOnMain = MainThread::isCurrent();
        });
        std::atomic<int> endings = 0;
        std::optional<bool> ended;
        const auto authorize = [] { return true; };

        QElapsedTimer elapsed;
        elapsed.start();
        const std::optional<bool> sent = offMainThread([&] {
            return service.runUnattendedSleep(authorize, [&](std::optional<bool> outcome) {
                // The outcome is written before the atomic count goes up, so a test that has seen
                // the count reach 1 can read the plain optional.
                ended = outcome;
                ++endings;
            });
        });
        // A time-out is reported to the caller as false. An empty result would mean that the
        // authorization was withdrawn, as in the table further down.
        QCOMPARE(sent, std::optional(false));
        QVERIFY(elapsed.elapsed() >= 200);
        QVERIFY(elapsed.elapsed() < 5000);
        QVERIFY(m.log.contains(kStalledLine, LogLevel::error));
        // The stall notice is posted to the main thread and may arrive after the call has
        // returned, so the event loop is given time to deliver it.
        QVERIFY(test::waitUntil([&] { return stalls == 1; }));
        QVERIFY(stalledOnMain);

        // While the request is out, nothing else goes out, and no consent needs reading to know it.
        QVERIFY(service.isSleepRequestInFlight());
        // Called straight from the main thread: a pending send is answered before any consent is
        // read, as the zero reads below confirm.
        QCOMPARE(service.unattendedSleepObstacle(), UnattendedSleepObstacle::sendPending());
        QCOMPARE(m.sim.systemSleep.consentReads(), 0);
        QVERIFY(!offMainThread([&] { return service.runInteractiveSleep(); }));
        QVERIFY(m.log.contains(QStringLiteral("a System Events sleep is already out — not sending a second one from the menu"),
                               LogLevel::error));
        QCOMPARE(offMainThread([&] { return service.runUnattendedSleep(authorize, {}); }), std::optional(false));
        QVERIFY(m.log.contains(QStringLiteral("previous unattended System Events sleep has not returned — not stacking another"),
                               LogLevel::error));
        // Neither refused attempt reached the request, and the first caller's handler has not been
        // called yet, although that caller already has its false.
        QCOMPARE(requests.load(), 1);
        QCOMPARE(endings.load(), 0);

        release.set_value();
        QVERIFY(test::waitUntil([&] { return endings.load() == 1; }));
        // The late result still reaches the first handler, and it is the request's own true, not
        // the false returned at the time-out.
        QCOMPARE(ended, std::optional(true));
        // Waited for separately, so the test does not depend on whether the flag clears before or
        // after the handler is called.
        QVERIFY(test::waitUntil([&] { return !service.isSleepRequestInFlight(); }));
        QCOMPARE(offMainThread([&] { return service.runUnattendedSleep(authorize, {}); }), std::optional(true));
        QCOMPARE(requests.load(), 2);
        QCOMPARE(stalls, 1);
    }

    // Each row gives a caller and a machine, then the counts that reveal the route. Root tries the
    // command first and sends the request only if that fails; an unattended request needs one
    // consent read before it; an interactive one needs none. An empty outcome means that the
    // authorization was withdrawn.
    void sleepsTheWayItsCallerNeeds_data()
    {
        QTest::addColumn<quint32>("userId");
        QTest::addColumn<int>("rootCommandStatus"); // -1: the command does not run to its end
        QTest::addColumn<qint32>("consent");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<QString>("refusal"); // of the sleep request; empty when it is delivered
        QTest::addColumn<std::optional<bool>>("outcome");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("consentReads");
        QTest::addColumn<int>("rootRuns");
        QTest::addColumn<QString>("line");

        const QString noConsent = QStringLiteral(
            "no Automation consent and nobody here to grant it — skipping System Events rather than blocking on a TCC prompt");
        const QString refusal = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied: Permission denied");
        QTest::newRow("unattended") << 501u << -1 << 0 << false << true << QString() << std::optional(true) << 1 << 1 << 0 << QString();
        // Consent is read once and nothing is sent, so the authorization is asked for after the
        // consent and just before the request.
        QTest::newRow("unattended, withdrawn at the last moment")
            << 501u << -1 << 0 << false << false << QString() << std::optional<bool>() << 0 << 1 << 0 << QString();
        QTest::newRow("unattended without consent")
            << 501u << -1 << -1744 << false << true << QString() << std::optional(false) << 0 << 1 << 0 << noConsent;
        QTest::newRow("unattended, refused")
            << 501u << -1 << 0 << false << true << refusal << std::optional(false) << 1 << 1 << 0
            << QStringLiteral("System Events sleep failed: ") + refusal;
        // The user is there: the request itself may ask for the consent.
        QTest::newRow("interactive") << 501u << -1 << -1744 << true << true << QString() << std::optional(true) << 1 << 0 << 0 << QString();
        QTest::newRow("root") << 0u << 0 << 0 << false << true << QString() << std::optional(true) << 0 << 0 << 1 << QString();
        QTest::newRow("root, withdrawn at the last moment")
            << 0u << 0 << 0 << false << false << QString() << std::optional<bool>() << 0 << 0 << 0 << QString();
        QTest::newRow("root, command failed")
            << 0u << 1 << 0 << true << true << QString() << std::optional(true) << 1 << 0 << 1
            << QStringLiteral("/usr/bin/systemctl did not put the machine to sleep (status 1) — sending the sleep request instead");
        // The command runs once, then the unattended route follows in full: one consent read and
        // one request. The interactive row above falls back without that read.
        QTest::newRow("root, command overstayed")
            << 0u << -1 << 0 << false << true << QString() << std::optional(true) << 1 << 1 << 1
            << QStringLiteral("/usr/bin/systemctl did not put the machine to sleep (it did not run to its end) — sending the sleep request instead");
    }

    void sleepsTheWayItsCallerNeeds()
    {
        QFETCH(quint32, userId);
        QFETCH(int, rootCommandStatus);
        QFETCH(qint32, consent);
        QFETCH(bool, interactive);
        QFETCH(bool, authorized);
        QFETCH(QString, refusal);
        QFETCH(std::optional<bool>, outcome);
        QFETCH(int, requests);
        QFETCH(int, consentReads);
        QFETCH(int, rootRuns);
        QFETCH(QString, line);
        Machine m;
        m.sim.identity.setUserId(userId);
        const QString systemctl = QStringLiteral("/usr/bin/systemctl");
        // With -1 no result is set, and the simulated command then counts as one that did not run
        // to its end.
        if (rootCommandStatus >= 0)
            m.sim.boundedProcess.setResult(systemctl, {QStringLiteral("suspend")}, BoundedProcess::Result{rootCommandStatus, {}});
        m.sim.systemSleep.setConsentStatus(consent);
        if (!refusal.isEmpty())
            m.sim.systemSleep.setSleepFails(refusal);
        EmergencySleepService service(m.platform);

        QList<std::optional<bool>> endings;
        const std::optional<bool> result = offMainThread([&] {
            return service.sleepNow(interactive, [authorized] { return authorized; },
                                    [&endings](std::optional<bool> ended) { endings.append(ended); });
        });
        QCOMPARE(result, outcome);
        // The handler is called exactly once, with the same value the call returns, even when that
        // value is empty.
        QCOMPARE(endings, QList<std::optional<bool>>{outcome});
        QCOMPARE(m.sim.systemSleep.sleepRequests(), requests);
        QCOMPARE(m.sim.systemSleep.consentReads(), consentReads);
        QCOMPARE(m.sim.boundedProcess.calls().size(), rootRuns);
        // first() needs a non-empty list, hence the condition. The extra parentheses keep the
        // commas inside the braces from splitting the macro's arguments.
        if (rootRuns > 0)
            QCOMPARE(m.sim.boundedProcess.calls().first(),
                     (SimBoundedProcess::Call{systemctl, {QStringLiteral("suspend")}, EmergencySleepService::kRootSleepTimeout}));
        // Only error lines are collected, so a row with an empty line demands that no error was
        // logged at all.
        QStringList errors;
        for (const LogRecord& record : m.log.records()) {
            if (record.level == LogLevel::error && record.category == QLatin1StringView("EmergencySleep"))
                errors.append(record.text);
        }
        QCOMPARE(errors, line.isEmpty() ? QStringList() : QStringList{line});
        QVERIFY(!service.isSleepRequestInFlight());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated .moc has to be included
// after it.
QUELVAR_TEST(EmergencySleepServiceTest);
#include "EmergencySleepServiceTest.moc"
