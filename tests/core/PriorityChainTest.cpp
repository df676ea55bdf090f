/*
 * Checks the pure decision of PriorityChain: given a set of inputs, which reasons keep the machine
 * awake, how deeply, or which safety stop applies. Rows are built from one baseline input plus a
 * small change, and paired with a decision made by keepAwake(), stop() or the empty
 * PriorityDecision. A single test body runs each row through decideSleepPrevention() and then
 * checks requestedDecision() against the same inputs with the safety conditions removed. No
 * application state or fixture is involved, so rows do not influence one another.
 */
#include "core/PriorityChain.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <functional>

using namespace quelvar;

// Qt Test stores column values in QVariant-like form and needs both types registered. The macro
// must stand outside any namespace and before the first addColumn that uses the type.
Q_DECLARE_METATYPE(quelvar::PriorityChainInput)
Q_DECLARE_METATYPE(quelvar::PriorityDecision)

namespace {

using Input = PriorityChainInput;
using Reason = ActivationReason;
using Type = AssertionType;

// A laptop on battery at half charge with nothing asking to stay awake; each row changes what it
// is about.
Input input(const std::function<void(Input&)>& change = {})
{
    // 50 percent lies above the limits used in the rows, so a row that leaves the battery alone
    // meets no battery stop.
    Input value;
    value.hasBattery = true;
    value.batteryPercent = 50;
    // Calling an empty std::function throws, and the baseline row passes none.
    if (change)
        change(value);
    return value;
}

// A manual session of the given type on top of the row's changes: the session a stop would end.
Input manualSession(Type type, const std::function<void(Input&)>& change = {})
{
    // The session is set before the row's change runs, so a row can still override it. Capturing
    // by reference is fine because input() calls the lambda before returning.
    return input([&](Input& value) {
        value.isManuallyActivated = true;
        value.sessionAssertionType = type;
        if (change)
            change(value);
    });
}

PriorityDecision keepAwake(QList<Reason> reasons, Type type)
{
    // Reasons form a set: the order in which a row lists them has no effect on the comparison.
    return {QSet<Reason>(reasons.begin(), reasons.end()), type, std::nullopt};
}

PriorityDecision stop(PriorityStopCause cause)
{
    // A stop leaves no reasons and no assertion type, even though the session that asked is still
    // in the input.
    return {{}, std::nullopt, cause};
}

// Reasons in case order, so that a failing row reads the same every run.
QString describe(const PriorityDecision& decision)
{
    // Builds the text shown when a row fails. An empty decision reads "{} -"; a stop adds its
    // cause and limit, as in "{} - stop:batterySoftLimit(20)".
    QStringList parts;
    for (const Reason reason : allCases<Reason>()) {
        if (decision.reasons.contains(reason))
            parts.append(rawValue(reason));
    }
    QString text = QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    text += QLatin1Char(' ') + (decision.assertionType ? rawValue(*decision.assertionType) : QStringLiteral("-"));
    if (const std::optional<PriorityStopCause> cause = decision.stopCause) {
        // Indexed by the numeric value of the cause's kind, so the names must follow the order of
        // the enumerators. A kind added without a name here would index past the end.
        static const QStringList names{"batterySoftLimit", "thermalCritical", "batteryHardLimit"};
        text += QStringLiteral(" stop:%1(%2)").arg(names.at(static_cast<int>(cause->kind()))).arg(cause->limit());
    }
    return text;
}

} // namespace

class PriorityChainTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row streams the input first and the expected decision second, matching the column
    // order.
    void decidesFromTheInputs_data()
    {
        QTest::addColumn<PriorityChainInput>("given");
        QTest::addColumn<PriorityDecision>("expected");

        const auto critical = [](Input& value) { value.thermalState = ThermalState::critical; };
        const auto battery = [](qint64 percent, qint64 limit) {
            // Captures by copy because the returned lambda outlives the call that made it;
            // references to percent and limit would dangle.
            return [=](Input& value) {
                value.batteryPercent = percent;
                value.batteryLimit = limit;
            };
        };
        // The session's own type and reason, unchanged: what a row expects when no stop applies
        // and nothing else contributes.
        const PriorityDecision manualOnly = keepAwake({Reason::manual}, Type::noSystemSleep);

        // Safety stops, each at its boundary; every row has a manual session the stop overrides.
        QTest::newRow("critical heat with the kill switch") << manualSession(Type::noSystemSleep, [&](Input& value) {
            critical(value);
            value.thermalKillSwitchEnabled = true;
        }) << stop(PriorityStopCause::thermalCritical());
        // 5 percent would stop the session by itself, so the expected cause shows that heat is
        // examined first.
        QTest::newRow("heat stop comes before the battery") << manualSession(Type::noSystemSleep, [&](Input& value) {
            critical(value);
            value.thermalKillSwitchEnabled = true;
            battery(5, 20)(value);
        }) << stop(PriorityStopCause::thermalCritical());
        QTest::newRow("critical heat without the kill switch") << manualSession(Type::noSystemSleep, critical) << manualOnly;
        QTest::newRow("serious heat never stops") << manualSession(Type::noSystemSleep, [](Input& value) {
            value.thermalKillSwitchEnabled = true;
            value.thermalState = ThermalState::serious;
        }) << manualOnly;
        // 9 is below both the soft limit of 20 and the hard limit; the hard limit must be the
        // reported cause.
        QTest::newRow("9% with a soft limit: the hard limit")
            << manualSession(Type::noSystemSleep, battery(9, 20)) << stop(PriorityStopCause::batteryHardLimit());
        QTest::newRow("9% without a soft limit")
            << manualSession(Type::noSystemSleep, battery(9, 0)) << stop(PriorityStopCause::batteryHardLimit());
        // Together with the 9 percent row above this fixes the hard boundary: 9 stops and 10 does
        // not. A limit of 0 means that no soft limit is set.
        QTest::newRow("10% without a soft limit") << manualSession(Type::noSystemSleep, battery(10, 0)) << manualOnly;
        // The comparison is strict: 19 against 20 stops, 20 against 20 does not. The cause carries
        // the limit, so a wrong number fails the row too.
        QTest::newRow("just below the soft limit")
            << manualSession(Type::noSystemSleep, battery(19, 20)) << stop(PriorityStopCause::batterySoftLimit(20));
        QTest::newRow("at the soft limit") << manualSession(Type::noSystemSleep, battery(20, 20)) << manualOnly;
        // Mains power switches off both battery stops, as 5 is under the hard limit and the soft
        // one.
        QTest::newRow("on mains power at 5%") << manualSession(Type::noSystemSleep, [&](Input& value) {
            battery(5, 20)(value);
            value.isOnACPower = true;
        }) << manualOnly;
        // Without a battery the percentage means nothing, so even 0 must not stop the session.
        QTest::newRow("no battery at 0%") << manualSession(Type::noSystemSleep, [&](Input& value) {
            battery(0, 20)(value);
            value.hasBattery = false;
        }) << manualOnly;

        // Reasons and how each one sets the depth.
        QTest::newRow("nothing active") << input() << PriorityDecision();
        // No session type is given, so the timer falls back to noIdleSleep.
        QTest::newRow("timer without session settings") << input([](Input& value) { value.isTimerRunning = true; })
                                                        << keepAwake({Reason::timer}, Type::noIdleSleep);
        // The type noDisplaySleep is left in the input, but work alone must not pick it up and
        // stays at noIdleSleep.
        QTest::newRow("session type needs a manual or timed session") << input([](Input& value) {
            value.sessionAssertionType = Type::noDisplaySleep;
            value.isWorking = true;
        }) << keepAwake({Reason::working}, Type::noIdleSleep);
        // Both reasons are reported, and the depth rises from the session's noIdleSleep to the
        // display's noDisplaySleep.
        QTest::newRow("external display raises a manual session") << manualSession(Type::noIdleSleep, [](Input& value) {
            value.autoActivateOnExternalDisplay = true;
            value.hasExternalDisplay = true;
        }) << keepAwake({Reason::manual, Reason::externalDisplay}, Type::noDisplaySleep);
        QTest::newRow("external display setting without a display") << input([](Input& value) {
            value.autoActivateOnExternalDisplay = true;
        }) << PriorityDecision();
        QTest::newRow("mirroring") << input([](Input& value) {
            value.autoActivateOnMirroring = true;
            value.isMirroring = true;
        }) << keepAwake({Reason::mirroring}, Type::noDisplaySleep);
        // The weaker profile does not lower the depth, yet it is still listed as a reason.
        QTest::newRow("profile keeps the stronger type") << manualSession(Type::noSystemSleep, [](Input& value) {
            value.profileAssertionType = Type::noIdleSleep;
        }) << keepAwake({Reason::manual, Reason::profile}, Type::noSystemSleep);
        // Everything the trusted-network trigger needs. Later rows apply this first and then take
        // one condition away, so their change must come after the call.
        const auto trusted = [](Input& value) {
            value.trustedNetworkActivationEnabled = true;
            value.hasTrustedNetworks = true;
            value.isWiFiConnected = true;
            value.isOnTrustedNetwork = true;
            value.trustedNetworkAssertionType = Type::noSystemSleep;
        };
        QTest::newRow("trusted network") << input(trusted) << keepAwake({Reason::trustedNetwork}, Type::noSystemSleep);
        QTest::newRow("trusted network without a trusted list") << input([&](Input& value) {
            trusted(value);
            value.hasTrustedNetworks = false;
        }) << PriorityDecision();
        // The network asks for noSystemSleep, the process and the agent for noIdleSleep. If a
        // later contribution simply replaced an earlier one, the result would be noIdleSleep.
        QTest::newRow("strongest contribution wins, not the last") << input([&](Input& value) {
            trusted(value);
            value.isProcessTriggerActive = true;
            value.processTriggerAssertionType = Type::noIdleSleep;
            value.hasAgentSessions = true;
        }) << keepAwake({Reason::trustedNetwork, Reason::processRunning, Reason::agentRunning}, Type::noSystemSleep);
        // The depth comes from the watched process's own setting, unlike the agent below, which
        // has a fixed one.
        QTest::newRow("watched process") << input([](Input& value) {
            value.isProcessTriggerActive = true;
            value.processTriggerAssertionType = Type::noDisplaySleep;
        }) << keepAwake({Reason::processRunning}, Type::noDisplaySleep);
        QTest::newRow("agent") << input([](Input& value) { value.hasAgentSessions = true; })
                               << keepAwake({Reason::agentRunning}, Type::noIdleSleep);

        // The lid-closed latch keeps a trusted-network session without Wi-Fi until its deadline.
        const auto latched = [&](Input& value) {
            // Starts from a working trusted network and then loses it, so the type noSystemSleep
            // stays in the input and is what the latch must preserve.
            trusted(value);
            value.isWiFiConnected = false;
            value.isOnTrustedNetwork = false;
            value.trustedNetworkLatchedWhileLidClosed = true;
            value.isLidClosed = true;
            value.isTrustedNetworkLatchPending = true;
        };
        QTest::newRow("latched, lid closed, Wi-Fi lost") << input(latched)
                                                         << keepAwake({Reason::trustedNetwork}, Type::noSystemSleep);
        // Differs from the latched row only in the lid, which shows that the latch flag alone is
        // not enough.
        QTest::newRow("latched, lid open") << input([&](Input& value) {
            latched(value);
            value.isLidClosed = false;
        }) << PriorityDecision();
        // The lid is still closed here; the passed deadline by itself ends the session.
        QTest::newRow("latched, deadline passed") << input([&](Input& value) {
            latched(value);
            value.isTrustedNetworkLatchPending = false;
        }) << PriorityDecision();
        QTest::newRow("Wi-Fi lost without a latch") << input([&](Input& value) {
            trusted(value);
            value.isWiFiConnected = false;
        }) << PriorityDecision();

        // The automation pause gates every automatic trigger, not the user's session or profile.
        const auto everyTrigger = [&](Input& value) {
            // The pause is set along with triggers that would each activate alone, so one that
            // ignored the pause would show up as a reason.
            value.isAutomationPaused = true;
            value.autoActivateOnExternalDisplay = true;
            value.hasExternalDisplay = true;
            value.autoActivateOnMirroring = true;
            value.isMirroring = true;
            trusted(value);
            value.isProcessTriggerActive = true;
            value.isWorking = true;
            value.hasAgentSessions = true;
        };
        QTest::newRow("paused triggers") << input(everyTrigger) << PriorityDecision();
        // Only manual and profile may remain, and noSystemSleep comes from the profile, since the
        // session itself asks for noIdleSleep.
        QTest::newRow("paused triggers beside a session and a profile")
            << manualSession(Type::noIdleSleep, [&](Input& value) {
                   everyTrigger(value);
                   value.profileAssertionType = Type::noSystemSleep;
               })
            << keepAwake({Reason::manual, Reason::profile}, Type::noSystemSleep);

        // The display-sleep preference deepens any session except a profile's.
        QTest::newRow("display preference deepens work") << input([](Input& value) {
            value.isWorking = true;
            value.preventDisplaySleep = true;
        }) << keepAwake({Reason::working}, Type::noDisplaySleep);
        // Work is active as well, but the presence of a profile is enough to keep the preference
        // out, so the depth stays at noIdleSleep.
        QTest::newRow("display preference leaves a profile") << input([](Input& value) {
            value.profileAssertionType = Type::noIdleSleep;
            value.isWorking = true;
            value.preventDisplaySleep = true;
        }) << keepAwake({Reason::profile, Reason::working}, Type::noIdleSleep);
        // The preference only alters a session that has another reason; it never starts one.
        QTest::newRow("display preference alone") << input([](Input& value) { value.preventDisplaySleep = true; })
                                                  << PriorityDecision();
    }
    void decidesFromTheInputs()
    {
        QFETCH(PriorityChainInput, given);
        QFETCH(PriorityDecision, expected);

        const PriorityDecision decision = PriorityChain::decideSleepPrevention(given);
        // The text is compared first so that a failure prints both decisions readably; the
        // comparison of the objects after it also covers whatever the text leaves out.
        QCOMPARE(describe(decision), describe(expected));
        QCOMPARE(decision, expected);

        // The requested decision is the chain without its safety stops: what the same inputs would
        // get on mains power at normal temperature.
        PriorityChainInput safe = given;
        // Mains power rules out both battery stops and a nominal temperature rules out the heat
        // stop, while every other input stays as the row set it. This equivalence holds only as
        // long as power source and temperature decide nothing but stops.
        safe.isOnACPower = true;
        safe.thermalState = ThermalState::nominal;
        const PriorityDecision requested = PriorityChain::requestedDecision(given);
        QCOMPARE(describe(requested), describe(PriorityChain::decideSleepPrevention(safe)));
        // Where nothing was stopped, both functions must agree. In a stopped row they differ: 9
        // percent with a manual session stops, while the requested decision still names the manual
        // reason and noSystemSleep.
        if (!expected.stopCause)
            QCOMPARE(requested, decision);
    }
};

QUELVAR_TEST(PriorityChainTest);
#include "PriorityChainTest.moc"
