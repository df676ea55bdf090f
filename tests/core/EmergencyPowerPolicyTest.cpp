/*
 * Checks the emergency power decision and the protected-name set as plain function calls, with no
 * controller or host behind them. Each row of decides_data builds a complete input, and decides
 * passes it to EmergencyPowerPolicy::decide. The rows start from one battery reading that calls
 * for action and then move a level or flip one condition, so a changed result points at a single
 * rule.
 */
#include "core/EmergencyPowerPolicy.h"
#include "services/ProtectedProcesses.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

Q_DECLARE_METATYPE(quelvar::EmergencyPowerInput)
Q_DECLARE_METATYPE(quelvar::EmergencyPowerAction)

namespace {

using Action = EmergencyPowerAction;

// On battery at `percentage` with blockers present and no cooldown.
EmergencyPowerInput onBattery(qint64 percentage, qint64 forceSleep, qint64 terminate)
{
    // The mains and cooldown flags are not set here and keep their defaults; the rows that expect
    // an action depend on both being false.
    EmergencyPowerInput input;
    input.hasBattery = true;
    input.percentage = percentage;
    input.hasBlockers = true;
    input.forceSleepPercent = forceSleep;
    input.terminateBlockersPercent = terminate;
    return input;
}

// The input is taken by value, so the change touches a copy and each row stays independent.
template <class Change>
EmergencyPowerInput changed(EmergencyPowerInput input, Change change)
{
    change(input);
    return input;
}

} // namespace

class EmergencyPowerPolicyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decides_data()
    {
        QTest::addColumn<EmergencyPowerInput>("input");
        QTest::addColumn<Action>("expected");

        // The comparison with a level is strict: 4 is below 5 and acts, while 5 at level 5 does
        // not.
        QTest::newRow("below the force level") << onBattery(4, 5, 0) << Action::forceSleep;
        QTest::newRow("at the force level") << onBattery(5, 5, 0) << Action::none;
        QTest::newRow("empty battery, no terminate level") << onBattery(0, 5, 0) << Action::forceSleep;
        QTest::newRow("below the terminate level") << onBattery(2, 5, 3) << Action::terminateBlockersThenSleep;
        QTest::newRow("at the terminate level") << onBattery(3, 5, 3) << Action::forceSleep;
        QTest::newRow("at the force level with a terminate level") << onBattery(5, 5, 3) << Action::none;
        QTest::newRow("force level 0 switches the emergency off") << onBattery(1, 0, 3) << Action::none;
        QTest::newRow("negative force level") << onBattery(1, -1, 3) << Action::none;
        // The terminate level also counts above the force level: 7 is not below 5 but is below 10,
        // so blockers are terminated. A force level of 0 or less still turns everything off,
        // whatever the terminate level says.
        QTest::newRow("terminate level above the force level") << onBattery(7, 5, 10) << Action::terminateBlockersThenSleep;
        QTest::newRow("on mains power") << changed(onBattery(1, 5, 3), [](auto& i) { i.isOnACPower = true; }) << Action::none;
        QTest::newRow("no battery") << changed(onBattery(1, 5, 3), [](auto& i) { i.hasBattery = false; }) << Action::none;
        QTest::newRow("no blockers") << changed(onBattery(1, 5, 3), [](auto& i) { i.hasBlockers = false; }) << Action::none;
        QTest::newRow("in cooldown") << changed(onBattery(1, 5, 3), [](auto& i) { i.inCooldown = true; }) << Action::none;
    }

    void decides()
    {
        QFETCH(EmergencyPowerInput, input);
        QFETCH(Action, expected);
        QCOMPARE(caseName(EmergencyPowerPolicy::decide(input)), caseName(expected));
    }

    void protectsSystemProcessesAndItself()
    {
        // The executable's name, longer than the kernel's 15-byte command name.
        const QString own = QStringLiteral("quelvar-emergency-helper");
        const QSet<QString> names = protectedProcessNames(own);
        for (const char* name : {"loginwindow", "WindowServer", "Finder", "Dock", "SystemUIServer", "launchd", "powerd",
                 "coreaudiod", "gnome-shell", "plasmashell", "Xorg", "Mirtel", "Quelvar"})
            QVERIFY2(names.contains(QString::fromLatin1(name)), name);
        QVERIFY(names.contains(own));
        // Exact comparison: another case or a cut name is a different name.
        QVERIFY(!names.contains(QStringLiteral("finder")));
        // The first 15 of its 24 characters, "quelvar-emergen", must not match.
        QVERIFY(!names.contains(own.left(15)));

        // A name already listed counts once; an unreadable own name adds nothing.
        const auto fixed = protectedProcessNames(QString()).size();
        // An empty own name gives the size of the fixed list, the baseline for both comparisons.
        QCOMPARE(names.size(), fixed + 1);
        QCOMPARE(protectedProcessNames(QStringLiteral("Quelvar")).size(), fixed);
    }
};

QUELVAR_TEST(EmergencyPowerPolicyTest);
#include "EmergencyPowerPolicyTest.moc"
