/*
 * Drives SleepPreventionService against a simulated power manager and a scheduler whose time the
 * tests advance by hand. Two features are covered: one keep-awake assertion that start() takes and
 * stop() releases, and a screen-saver prevention that declares user activity again on a timer. The
 * tests compare three views of the same events: what the service reports, what the simulated power
 * manager lists for the process, and the order of recorded calls. Failures are armed with
 * failNext() just before the step meant to hit them. The last test covers the texts of the error
 * type alone, without a service.
 */
#include "core/SleepPreventionError.h"
#include "core/SleepPreventionService.h"
#include "foundation/LocalizedText.h"
#include "platform/sim/SimPlatform.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/ThrownError.h"

#include <QTest>

#include <memory>

using namespace quelvar;

namespace {

using Call = SimPowerAssertions::Call;
using ReturnCode = PowerAssertions::ReturnCode;

// Codes the power manager returns: not permitted, and no memory.
constexpr ReturnCode kNotPrivileged = qint32(0xE00002C1);
constexpr ReturnCode kNoMemory = qint32(0xE00002BD);

// The names tell the two kinds of assertion apart in the power manager's list, where both appear
// under the same process.
const QString kSleepName = QStringLiteral("Mirtel prevents sleep");
const QString kScreenSaverName = QStringLiteral("Mirtel prevents screensaver");

// One simulated computer with a service running on it. Members are destroyed in reverse order, so
// the service goes first and can still release through `sim` and write to `log`. For the same
// reason `sim` must stay above `service`, which is built from its parts. The service sits behind a
// pointer so that a test can destroy it early and then inspect what it left behind.
struct Machine {
    test::LogCapture log;
    SimPlatform sim;
    std::unique_ptr<SleepPreventionService> service =
        std::make_unique<SleepPreventionService>(sim.powerAssertions, sim.scheduler);

    // What the power manager lists for the simulated process, whatever the service believes. After
    // a failed release the two disagree, and the tests rely on seeing both sides.
    QList<SimPowerAssertions::Assertion> own() const { return sim.powerAssertions.assertionsOf(sim.identity.pid()); }
    // The calls as "create:<type>", "release:<id>", "declare" in the order they were made.
    QStringList callTrail() const
    {
        QStringList trail;
        for (const SimPowerAssertions::RecordedCall& call : sim.powerAssertions.calls()) {
            switch (call.call) {
            case Call::create:
                trail.append(QStringLiteral("create:") + call.type);
                break;
            case Call::release:
                trail.append(QStringLiteral("release:%1").arg(call.id));
                break;
            case Call::declareUserActivity:
                trail.append(QStringLiteral("declare"));
                break;
            // Only this call shows its outcome. A create, release or declare reads the same in the
            // trail whether it succeeded or failed, so tests of those failures check errors() or
            // the service's state as well.
            case Call::retakeDisplay:
                trail.append(call.result == PowerAssertions::kSuccess ? QStringLiteral("retake") : QStringLiteral("retake failed"));
                break;
            // Other recorded calls are left out, so the expected trails list only calls that take,
            // renew or release something.
            default:
                break;
            }
        }
        return trail;
    }
    QStringList errors() const
    {
        QStringList texts;
        for (const LogRecord& record : log.records()) {
            // Debug lines, such as those for a successful start, and other categories are dropped,
            // so a test can compare the whole list and thereby also prove that no further error
            // was logged.
            if (record.category == QStringLiteral("SleepPrevention") && record.level == LogLevel::error)
                texts.append(record.text);
        }
        return texts;
    }
};

} // namespace

class SleepPreventionServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a type with the string the power manager must receive and with the name the
    // log line must show; the two spellings differ.
    void startHoldsANamedAssertionOfTheRequestedDepth_data()
    {
        QTest::addColumn<AssertionType>("type");
        QTest::addColumn<QString>("typeString");
        QTest::addColumn<QString>("caseName");
        QTest::newRow("idle") << AssertionType::noIdleSleep << "PreventUserIdleSystemSleep" << "noIdleSleep";
        QTest::newRow("system") << AssertionType::noSystemSleep << "PreventSystemSleep" << "noSystemSleep";
        QTest::newRow("display") << AssertionType::noDisplaySleep << "NoDisplaySleepAssertion" << "noDisplaySleep";
    }
    void startHoldsANamedAssertionOfTheRequestedDepth()
    {
        QFETCH(AssertionType, type);
        QFETCH(QString, typeString);
        QFETCH(QString, caseName);
        Machine m;
        m.service->start(type);

        QCOMPARE(m.own().size(), 1);
        // Copied, because own() returns a temporary list and a reference into it would dangle.
        const SimPowerAssertions::Assertion held = m.own().first();
        QCOMPARE(held.type, typeString);
        QCOMPARE(held.name, kSleepName);
        QCOMPARE(held.level, 255u);
        QVERIFY(m.service->isActive());
        QCOMPARE(m.service->currentType(), type);
        QCOMPARE(m.service->assertionID(), held.id);
        QVERIFY(m.service->isAssertionStillHeld());
        QVERIFY(m.log.contains(QStringLiteral("Started %1 assertion (ID: %2)").arg(caseName).arg(held.id), LogLevel::debug));

        m.service->stop();
        QVERIFY(m.own().isEmpty());
        QVERIFY(!m.service->isActive());
        QCOMPARE(m.service->currentType(), std::nullopt);
        QCOMPARE(m.service->assertionID(), 0u);
        QVERIFY(!m.service->isAssertionStillHeld());

        // A second stop has nothing to release.
        m.sim.powerAssertions.clearCalls();
        // Both records are emptied first, so that any call or log line found below can only come
        // from the second stop.
        m.log.clear();
        m.service->stop();
        QVERIFY(m.sim.powerAssertions.calls().isEmpty());
        QVERIFY(m.log.records().isEmpty());
    }

    // The service never holds two assertions here: a start lets go of the old one first. Three
    // starts therefore give five calls, as the first has nothing to release: create, release,
    // create, release, create.
    void startReleasesTheHeldAssertionBeforeCreatingTheNewOne()
    {
        Machine m;
        m.service->start(AssertionType::noDisplaySleep);
        const auto first = m.service->assertionID();
        m.service->start(AssertionType::noIdleSleep);
        const auto second = m.service->assertionID();
        // The same depth again is replaced too.
        m.service->start(AssertionType::noIdleSleep);

        QCOMPARE(m.callTrail(), QStringList({"create:NoDisplaySleepAssertion", QStringLiteral("release:%1").arg(first),
                                             "create:PreventUserIdleSystemSleep", QStringLiteral("release:%1").arg(second),
                                             "create:PreventUserIdleSystemSleep"}));
        QCOMPARE(m.own().size(), 1);
        QCOMPARE(m.own().first().id, m.service->assertionID());
        QCOMPARE(m.service->currentType(), AssertionType::noIdleSleep);
    }

    void failedCreationThrowsAndLeavesNoAssertion()
    {
        Machine m;
        m.service->start(AssertionType::noSystemSleep);
        const auto old = m.service->assertionID();
        // Armed only after the first start, so the failure strikes the replacement. The release of
        // the old assertion is a different call and still succeeds.
        m.sim.powerAssertions.failNext(Call::create, kNotPrivileged);

        // The old assertion is already released when creation fails, so a failed start leaves
        // nothing held; it does not fall back to the earlier type. Callers must treat the
        // exception as the loss of any protection they had.
        const auto error = test::errorThrownBy<SleepPreventionError>([&] { m.service->start(AssertionType::noDisplaySleep); });
        QCOMPARE(error, SleepPreventionError::assertionCreationFailed(kNotPrivileged));
        QVERIFY(!m.service->isActive());
        QCOMPARE(m.service->currentType(), std::nullopt);
        QCOMPARE(m.service->assertionID(), 0u);
        QVERIFY(!m.service->isAssertionStillHeld());
        QVERIFY(m.own().isEmpty());
        QVERIFY(m.callTrail().contains(QStringLiteral("release:%1").arg(old)));
        QCOMPARE(m.errors(), QStringList({QStringLiteral("IOPMAssertionCreateWithName failed: %1").arg(kNotPrivileged)}));

        // Nothing is held, so stopping releases nothing.
        m.sim.powerAssertions.clearCalls();
        m.service->stop();
        QVERIFY(m.sim.powerAssertions.calls().isEmpty());
    }

    void failedReleaseIsLoggedAndTheAssertionCountsAsReleased()
    {
        Machine m;
        m.service->start(AssertionType::noIdleSleep);
        m.sim.powerAssertions.failNext(Call::release, kNoMemory);
        m.service->stop();

        // A failed release is logged and not thrown: stop() returns normally and the service ends
        // up inactive.
        QCOMPARE(m.errors(), QStringList({QStringLiteral("IOPMAssertionRelease failed: %1. Assertion may be leaked.").arg(kNoMemory)}));
        QVERIFY(!m.service->isActive());
        QCOMPARE(m.service->currentType(), std::nullopt);
        // The power manager still lists it, but the service holds nothing any more.
        QCOMPARE(m.own().size(), 1);
        QVERIFY(!m.service->isAssertionStillHeld());

        // The next start does not try to release the lost id again.
        m.sim.powerAssertions.clearCalls();
        m.service->start(AssertionType::noIdleSleep);
        QCOMPARE(m.callTrail(), QStringList({"create:PreventUserIdleSystemSleep"}));
    }

    void assertionDroppedByTheSystemIsNoLongerHeld()
    {
        Machine m;
        m.service->start(AssertionType::noIdleSleep);
        QVERIFY(m.service->isAssertionStillHeld());
        // Removes the assertion on the power manager's side without telling the service.
        // isActive() still follows the service's own record, while isAssertionStillHeld() notices
        // the loss.
        m.sim.powerAssertions.forget(m.service->assertionID());
        QVERIFY(!m.service->isAssertionStillHeld());
        QVERIFY(m.service->isActive()); // noticing is the heartbeat's business
    }

    // Without the display service a display assertion still keeps the machine awake: it is kept,
    // only its display part is asked for again, and the service's return brings that part at once.
    void aDisplayAssertionWithoutItsDisplayIsKeptAndGetsItBackWhenTheServiceAppears()
    {
        Machine m;
        m.sim.powerAssertions.setDisplayServiceAvailable(false);
        m.service->start(AssertionType::noDisplaySleep);
        const auto id = m.service->assertionID();
        // The two questions differ here: isAssertionStillHeld() is false as soon as the display
        // part is missing, whereas keepAssertionHeld() stays true while the assertion itself
        // exists.
        QVERIFY(!m.service->isAssertionStillHeld());
        QVERIFY(m.service->keepAssertionHeld());
        QVERIFY(m.service->keepAssertionHeld());
        // Each keepAssertionHeld() tried once to get the display part back, hence two failed
        // retakes. isAssertionStillHeld() only looks and adds no entry.
        QCOMPARE(m.callTrail(), QStringList({"create:NoDisplaySleepAssertion", "retake failed", "retake failed"}));

        // The retake happens within this call; nobody calls keepAssertionHeld() in between. The id
        // stays the same below because the assertion is repaired, not replaced.
        m.sim.powerAssertions.setDisplayServiceAvailable(true);
        QVERIFY(m.service->isAssertionStillHeld());
        QCOMPARE(m.service->assertionID(), id);
        QCOMPARE(m.callTrail().last(), QStringLiteral("retake"));
        QVERIFY(m.log.contains(QStringLiteral("The display part of the assertion is held again (ID: %1)").arg(id)));

        // Now the whole assertion is gone, not just its display part, and that cannot be repaired
        // by a retake, so the answer turns false. It is false after a stop too, when there is
        // nothing to keep.
        m.sim.powerAssertions.forget(id);
        QVERIFY(!m.service->keepAssertionHeld());
        m.service->stop();
        QVERIFY(!m.service->keepAssertionHeld());
    }

    void screenSaverPreventionDeclaresActivityEveryFourSeconds()
    {
        Machine m;
        m.service->startScreenSaverPrevention();
        m.service->startScreenSaverPrevention(); // already active: no second declaration or timer
        QVERIFY(m.service->isScreenSaverPreventionActive());
        QCOMPARE(m.sim.scheduler.pendingCount(), 1);
        QVERIFY(m.log.contains(QStringLiteral("Started screensaver prevention timer"), LogLevel::debug));
        // A function rather than a stored list, so that each use reads the calls made up to that
        // moment.
        const auto declarations = [&m] { return m.sim.powerAssertions.calls(Call::declareUserActivity); };
        QCOMPARE(declarations().size(), 1);
        QCOMPARE(declarations().first().name, kScreenSaverName);
        const auto first = declarations().first().id;

        // Renewals fall due at 4, 8 and 12 s. At 3.9 s only the initial declaration exists, at 4.0
        // s there are two, and 8 s later there are four.
        m.sim.advance(3.9);
        QCOMPARE(declarations().size(), 1);
        m.sim.advance(0.1);
        QCOMPARE(declarations().size(), 2);
        m.sim.advance(8.0);
        QCOMPARE(declarations().size(), 4);
        // Each renewal lets go of the previous declaration first, so only the newest lives.
        QCOMPARE(m.callTrail().mid(0, 3), QStringList({"declare", QStringLiteral("release:%1").arg(first), "declare"}));
        QCOMPARE(m.own().size(), 1);
        QCOMPARE(m.own().first().name, kScreenSaverName);

        m.service->stopScreenSaverPrevention();
        QVERIFY(!m.service->isScreenSaverPreventionActive());
        QVERIFY(m.own().isEmpty());
        QCOMPARE(m.sim.scheduler.pendingCount(), 0);
        // A timer still running would have added 15 declarations in these 60 s.
        m.sim.advance(60.0);
        QCOMPARE(declarations().size(), 4);
        QVERIFY(m.errors().isEmpty());
    }

    // A failure of the first declaration reaches the caller as an exception, and no timer is left
    // behind. Later failures have no caller to throw to and go to the handler instead, as the
    // renewal test shows.
    void failedFirstDeclarationThrowsAndLeavesPreventionOff()
    {
        Machine m;
        m.sim.powerAssertions.failNext(Call::declareUserActivity, kNotPrivileged);
        const auto error = test::errorThrownBy<SleepPreventionError>([&] { m.service->startScreenSaverPrevention(); });
        QCOMPARE(error, SleepPreventionError::screenSaverPreventionFailed(kNotPrivileged));
        QVERIFY(!m.service->isScreenSaverPreventionActive());
        QCOMPARE(m.sim.scheduler.pendingCount(), 0);
        QCOMPARE(m.errors(), QStringList({QStringLiteral("IOPMAssertionDeclareUserActivity failed on initial call: %1").arg(kNotPrivileged)}));

        // A later attempt starts afresh.
        m.service->startScreenSaverPrevention();
        QVERIFY(m.service->isScreenSaverPreventionActive());
    }

    void failedRenewalStopsThePreventionAndReportsOnce()
    {
        Machine m;
        int failures = 0;
        // Starts as true so that the check below fails unless the handler ran and saw prevention
        // already off.
        bool activeInHandler = true;
        m.service->setOnScreenSaverPreventionFailed([&] {
            ++failures;
            activeInHandler = m.service->isScreenSaverPreventionActive();
        });
        m.service->startScreenSaverPrevention();
        // Armed after the start, whose own declaration must succeed; the failure then meets the
        // renewal at 4 s.
        m.sim.powerAssertions.failNext(Call::declareUserActivity, kNoMemory);
        m.sim.powerAssertions.clearCalls();

        m.sim.advance(4.0);
        QCOMPARE(failures, 1);
        QVERIFY(!activeInHandler);
        QVERIFY(!m.service->isScreenSaverPreventionActive());
        QCOMPARE(m.sim.scheduler.pendingCount(), 0);
        // The earlier declaration was let go before the failed one; nothing more to release.
        QCOMPARE(m.callTrail().size(), 2);
        QVERIFY(m.own().isEmpty());
        QCOMPARE(m.errors(), QStringList({QStringLiteral("IOPMAssertionDeclareUserActivity failed during refresh: %1").arg(kNoMemory)}));

        m.sim.advance(60.0);
        QCOMPARE(failures, 1);
        // Still just the release and the failed declaration: prevention is not retried by itself,
        // and the handler is not called again.
        QCOMPARE(m.callTrail().size(), 2);
    }

    void screenSaverReleaseFailuresAreLoggedAndForgotten()
    {
        Machine m;
        m.service->startScreenSaverPrevention();
        m.sim.powerAssertions.failNext(Call::release, kNoMemory);
        m.sim.advance(4.0); // the renewal's release fails, the renewal itself succeeds
        QVERIFY(m.service->isScreenSaverPreventionActive());
        // The renewal used up the first armed failure, so the stop needs its own. The two messages
        // differ in wording, which shows which of the releases failed.
        m.sim.powerAssertions.failNext(Call::release, kNoMemory);
        m.service->stopScreenSaverPrevention();

        QVERIFY(!m.service->isScreenSaverPreventionActive());
        QCOMPARE(m.errors(), QStringList({QStringLiteral("IOPMAssertionRelease (screensaver tick) failed: %1").arg(kNoMemory),
                                          QStringLiteral("IOPMAssertionRelease (screensaver) failed: %1. Assertion may be leaked.").arg(kNoMemory)}));
    }

    void destroyingTheServiceReleasesEverythingAndEndsTheRenewals()
    {
        Machine m;
        m.service->start(AssertionType::noDisplaySleep);
        const auto assertion = m.service->assertionID();
        m.service->startScreenSaverPrevention();
        const auto declaration = m.sim.powerAssertions.calls(Call::declareUserActivity).first().id;
        m.sim.powerAssertions.clearCalls();

        // Runs the destructor while the simulated machine and the log are still alive, so its
        // calls can be examined.
        m.service.reset();
        // The keep-awake assertion goes first, then the screen-saver declaration.
        QCOMPARE(m.callTrail(), QStringList({QStringLiteral("release:%1").arg(assertion), QStringLiteral("release:%1").arg(declaration)}));
        QVERIFY(m.own().isEmpty());
        QCOMPARE(m.sim.scheduler.pendingCount(), 0);
        m.sim.advance(60.0);
        // Nobody is left to take a display part again.
        m.sim.powerAssertions.setDisplayServiceAvailable(false);
        // Going from unavailable to available is what triggers a retake in a living service. The
        // trail staying at two entries shows that the destroyed one is no longer notified.
        m.sim.powerAssertions.setDisplayServiceAvailable(true);
        QCOMPARE(m.callTrail().size(), 2);
    }

    void errorDescriptionCarriesTheCode_data()
    {
        QTest::addColumn<SleepPreventionError::Kind>("kind");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("what");
        // The number is kNotPrivileged read as a signed 32-bit value: 0xE00002C1 is 3758097089,
        // and less 4294967296 that gives -536870207.
        QTest::newRow("assertion") << SleepPreventionError::Kind::assertionCreationFailed
                                   << "error.assertion_failed(-536870207)" << "assertionCreationFailed(-536870207)";
        QTest::newRow("screen saver") << SleepPreventionError::Kind::screenSaverPreventionFailed
                                      << "error.screensaver_failed(-536870207)" << "screenSaverPreventionFailed(-536870207)";
    }
    void errorDescriptionCarriesTheCode()
    {
        QFETCH(SleepPreventionError::Kind, kind);
        QFETCH(QString, description);
        QFETCH(QString, what);
        // Localization is shared by the whole test program, so the table and locale are remembered
        // here and put back afterwards.
        const StringTable table = Localization::bundle();
        const QLocale locale = Localization::locale();
        Localization::setBundle(table, QLocale::c());
        // With this on, a text comes out as its key and arguments, so the check does not depend on
        // any translation. The fixed C locale likewise frees it from the settings of the computer
        // running it.
        Localization::setPseudoLocalization(true);
        const SleepPreventionError error(kind, kNotPrivileged);
        const QString text = error.description();
        // Restored before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would leave the changed settings to later tests.
        Localization::setPseudoLocalization(false);
        Localization::setBundle(table, locale);

        QCOMPARE(text, description);
        QCOMPARE(QString::fromLatin1(error.what()), what);
    }
};

QUELVAR_TEST(SleepPreventionServiceTest);
#include "SleepPreventionServiceTest.moc"
