/*
 * Drives a LidStateMonitor from a simulated root power domain and checks both what its handlers
 * receive and which lines it logs. Most tests go through Machine: the domain is prepared or broken
 * first, start() builds the monitor on it and attaches the change handler, and later changes to
 * the domain must or must not show up in the collected list. The last test leaves the monitor out
 * and reads a property directly through IOPMRootDomain::boolProperty.
 */
#include "monitors/IOPMRootDomain.h"
#include "monitors/LidStateMonitor.h"
#include "platform/sim/SimRootPowerDomain.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace quelvar;

// Lets the optional be stored in a QVariant and so be used as a test data column; the macro has to
// stand at global scope.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

const QString kClamshell = QString::fromLatin1(RootPowerDomain::kClamshellStateKey);
const QString kSleepDisabled = QString::fromLatin1(RootPowerDomain::kSleepDisabledKey);
const QString kClosedLine = QStringLiteral("Lid CLOSED");
const QString kOpenedLine = QStringLiteral("Lid OPENED");

using Scenario = std::function<void(SimRootPowerDomain&)>;

// The monitor is left null until start(), so that a test can set the domain up before the monitor
// first looks at it. Declared after the domain, it is also destroyed before the domain it was
// built on.
struct Machine {
    test::LogCapture log;
    SimRootPowerDomain domain;
    std::unique_ptr<LidStateMonitor> monitor;
    QList<bool> changes;

    // The handler is attached only once the constructor has returned, so a report made during
    // construction would miss the list; tests that expect silence at start therefore check the log
    // lines too. The handler captures this, so the Machine must stay where it was built.
    LidStateMonitor& start()
    {
        monitor = std::make_unique<LidStateMonitor>(domain);
        monitor->setOnChanged([this](bool closed) { changes.append(closed); });
        return *monitor;
    }

    QStringList lines() const { return log.texts(QStringLiteral("LidStateMonitor")); }
};

} // namespace

class LidStateMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The root domain sends several messages for one lid movement, and messages for other changes.
    void reportsEachLidChangeOnce()
    {
        Machine m;
        LidStateMonitor& monitor = m.start();
        QVERIFY(monitor.isMonitoring());
        QVERIFY(!monitor.isClosed());
        // The lid has not moved yet, so this message must leave no entry; the lists compared below
        // start with the closing.
        m.domain.sendInterestMessage();

        // Setting the lid already notifies the monitor, so the two messages that follow are
        // repeats of a state it has seen.
        m.domain.setLidClosed(true);
        m.domain.sendInterestMessage();
        m.domain.sendInterestMessage();
        QVERIFY(monitor.isClosed());
        QCOMPARE(m.changes, QList<bool>{true});
        QCOMPARE(m.lines(), QStringList{kClosedLine});

        m.domain.setLidClosed(false);
        m.domain.sendInterestMessage();
        QCOMPARE(m.changes, (QList<bool>{true, false}));
        QCOMPARE(m.lines(), (QStringList{kClosedLine, kOpenedLine}));
    }

    void startsFromTheLidAsItIsWithoutReporting()
    {
        Machine m;
        m.domain.setProperty(kClamshell, true);
        QVERIFY(m.start().isClosed());
        m.domain.sendInterestMessage();
        QVERIFY(m.changes.isEmpty());
        QVERIFY(m.lines().isEmpty());
    }

    // A first reading that comes late says where the lid stands: it goes to its own handler
    // (never as a movement), or, with none set, to the change handler as before.
    void aLateFirstReadingIsWhereTheLidStands_data()
    {
        QTest::addColumn<bool>("firstReadingHandled");
        QTest::newRow("first reading handled") << true;
        QTest::newRow("change handler only") << false;
    }
    void aLateFirstReadingIsWhereTheLidStands()
    {
        QFETCH(bool, firstReadingHandled);
        Machine m;
        // With answers held back, the reading the monitor asks for at start stays open, and
        // isKnown() is false until releaseAnswers().
        m.domain.setAnswersHeld(true);
        LidStateMonitor& monitor = m.start();
        QList<bool> found;
        if (firstReadingHandled)
            monitor.setOnFirstReading([&found](bool closed) { found.append(closed); });
        QVERIFY(!monitor.isKnown());
        m.domain.setProperty(kClamshell, true);
        m.domain.releaseAnswers();
        QVERIFY(monitor.isKnown());
        QVERIFY(monitor.isClosed());
        // The reading must land in exactly one of the two lists, and the log wording follows the
        // same choice: a lid "found" closed for the first reading handler, a plain closing for the
        // change handler.
        QCOMPARE(found, firstReadingHandled ? QList<bool>{true} : QList<bool>{});
        QCOMPARE(m.changes, firstReadingHandled ? QList<bool>{} : QList<bool>{true});
        QCOMPARE(m.lines(), QStringList{firstReadingHandled ? QStringLiteral("Lid found CLOSED") : kClosedLine});

        // Later readings are movements.
        m.domain.setAnswersHeld(false);
        m.domain.setLidClosed(false);
        QCOMPARE(m.changes, firstReadingHandled ? QList<bool>{false} : (QList<bool>{true, false}));
        // The opening must not reach the first reading handler, so its list keeps the single entry
        // from before.
        QCOMPARE(found.size(), firstReadingHandled ? 1 : 0);
    }

    // A lid state that cannot be read, at start or later, changes nothing.
    void unreadableLidChangesNothing_data()
    {
        // A converting read would turn the number 1 and the text "true" into true, and a missing
        // or unset value into false. The rows of the first kind would then show in the second half
        // of the test, where the lid must count as open, and the others in the first half, where
        // it must stay closed.
        QTest::addColumn<Scenario>("breakIt");
        QTest::newRow("property missing") << Scenario([](SimRootPowerDomain& d) { d.removeProperty(kClamshell); });
        QTest::newRow("a number") << Scenario([](SimRootPowerDomain& d) { d.setProperty(kClamshell, 1); });
        QTest::newRow("a text") << Scenario([](SimRootPowerDomain& d) { d.setProperty(kClamshell, QStringLiteral("true")); });
        QTest::newRow("not set") << Scenario([](SimRootPowerDomain& d) { d.setProperty(kClamshell, QVariant()); });
        QTest::newRow("root domain gone") << Scenario([](SimRootPowerDomain& d) { d.setPresent(false); });
    }

    void unreadableLidChangesNothing()
    {
        QFETCH(Scenario, breakIt);
        Machine m;
        // Starts from closed because open is also the value used when nothing can be read: only
        // from closed can keeping the last reading be told from falling back to open.
        m.domain.setProperty(kClamshell, true);
        LidStateMonitor& monitor = m.start();
        breakIt(m.domain);
        m.domain.sendInterestMessage();
        QVERIFY(monitor.isClosed());
        QVERIFY(m.changes.isEmpty());

        // Unreadable from the start: the lid counts as open.
        Machine fresh;
        // Broken before start(), so this monitor never gets a usable reading, unlike the one above
        // that had one to keep.
        breakIt(fresh.domain);
        QVERIFY(!fresh.start().isClosed());
    }

    // Every failure to start leaves a monitor that never reports; nothing is retried.
    void failuresToStartLeaveAPassiveMonitor_data()
    {
        // Each row breaks a different step of the start and names the one line expected for it.
        // The refused registration also shows that the result code is logged as a signed decimal
        // number.
        QTest::addColumn<Scenario>("breakIt");
        QTest::addColumn<QString>("line");
        QTest::newRow("no notification port") << Scenario([](SimRootPowerDomain& d) { d.setPortAvailable(false); })
                                              << QStringLiteral("IONotificationPortCreate failed");
        QTest::newRow("no root domain") << Scenario([](SimRootPowerDomain& d) { d.setPresent(false); })
                                        << QStringLiteral("IOPMrootDomain not found — lid monitoring disabled");
        QTest::newRow("registration refused") << Scenario([](SimRootPowerDomain& d) { d.setInterestResult(-536870212); })
                                              << QStringLiteral("IOServiceAddInterestNotification failed: -536870212");
    }

    void failuresToStartLeaveAPassiveMonitor()
    {
        QFETCH(Scenario, breakIt);
        QFETCH(QString, line);
        Machine m;
        breakIt(m.domain);
        LidStateMonitor& monitor = m.start();
        QVERIFY(!monitor.isMonitoring());
        QVERIFY(m.log.contains(line, LogLevel::error));

        // Undoes the missing root domain and the refused registration, so that in those two rows a
        // second attempt could succeed and would be noticed.
        m.domain.setPresent(true);
        m.domain.setInterestResult(0);
        m.domain.addInterestNotification(); // someone else registers: the monitor still does not listen
        m.domain.setLidClosed(true);
        QVERIFY(!monitor.isClosed());
        QVERIFY(m.changes.isEmpty());
        // Still only the line from the failed start: neither a lid change nor another attempt has
        // been logged.
        QCOMPARE(m.lines(), QStringList{line});
    }

    void messageAfterDestructionIsIgnored()
    {
        Machine m;
        m.start();
        // Only the monitor goes; the domain and the list its handler wrote to live on, so a
        // message still delivered to it would be seen as an entry.
        m.monitor.reset();
        m.domain.setLidClosed(true);
        QVERIFY(m.changes.isEmpty());
    }

    void boolPropertyReadsOnlyBooleans_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("true") << QVariant(true) << true << std::optional<bool>(true);
        QTest::newRow("false") << QVariant(false) << true << std::optional<bool>(false);
        // Conversion would make true of both the number 1 and the text "Yes"; an empty result
        // shows that the type is checked and not just the value.
        QTest::newRow("a number") << QVariant(1) << true << std::optional<bool>();
        QTest::newRow("a text") << QVariant(QStringLiteral("Yes")) << true << std::optional<bool>();
        QTest::newRow("missing") << QVariant() << true << std::optional<bool>();
        // The property itself holds true here, so the empty result can come only from the absent
        // root domain.
        QTest::newRow("no root domain") << QVariant(true) << false << std::optional<bool>();
    }

    void boolPropertyReadsOnlyBooleans()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, present);
        QFETCH(std::optional<bool>, expected);
        SimRootPowerDomain domain;
        // An invalid QVariant in the data stands for a property that does not exist, so it is
        // removed instead of being stored as an empty value.
        if (value.isValid())
            domain.setProperty(kSleepDisabled, value);
        else
            domain.removeProperty(kSleepDisabled);
        domain.setPresent(present);
        QCOMPARE(IOPMRootDomain::boolProperty(domain, kSleepDisabled), expected);
    }
};

QUELVAR_TEST(LidStateMonitorTest);
#include "LidStateMonitorTest.moc"
