/*
 * Checks how the time since the last input is worked out from the idle hint of the caller's logind
 * session. One test feeds property maps to the static rule with a fixed "now"; the others read a
 * mocked session over the bus with a manual clock, which also supplies the idle dates. The session
 * has to be added after logind starts, and until then the reading is unknown. Unknown results are
 * checked together with their log lines, one for each outage.
 */
#include "foundation/Clock.h"
#include "platform/linux/LogindUserIdleTime.h"
#include "support/DBusMockBus.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <limits>

using namespace quelvar;

Q_DECLARE_METATYPE(std::optional<double>)

namespace {

const QString login1 = QString::fromLatin1(LogindUserIdleTime::kService);
const QString autoSession = QString::fromLatin1(LogindUserIdleTime::kSessionPath);
const QString sessionInterface = QString::fromLatin1(LogindUserIdleTime::kSessionInterface);

// The monotonic clock's reading `seconds` before `now`, in logind's microseconds.
qulonglong microsBefore(SuspendingInstant now, double seconds)
{
    // With now at 5000 s, 90 gives 4,910,000,000. A negative `seconds` gives a date after now. It
    // must not exceed now's own reading, as the result is unsigned.
    return static_cast<qulonglong>((now.seconds() - seconds) * 1e6);
}

// logind's mock with a session that logind hands out as the caller's own.
bool addAutoSession(test::DBusMockBus& bus)
{
    const QDBusMessage reply = bus.mock(login1, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("AddSession"),
                                        {QStringLiteral("auto"), QStringLiteral("seat0"), 1000u, QStringLiteral("user"), true});
    // The mock's path is compared with the one the reader uses; a session placed elsewhere would
    // never be found, and the tests would fail for the wrong reason.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toString() == autoSession;
}

bool setIdle(test::DBusMockBus& bus, bool idle, qulonglong sinceMicros)
{
    // Both go in one call, so no reading can see a new hint with an old date. The date must stay
    // unsigned: a signed one is rejected, as the table below shows.
    const QVariantMap properties{{QStringLiteral("IdleHint"), idle}, {QStringLiteral("IdleSinceHintMonotonic"), sinceMicros}};
    return bus.mock(login1, autoSession, QStringLiteral("UpdateProperties"), {sessionInterface, properties}).type()
        == QDBusMessage::ReplyMessage;
}

} // namespace

class LogindUserIdleTimeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheSessionsIdleHint_data()
    {
        // Has to equal the "now" that the test function passes in, or the expected seconds no
        // longer fit the dates.
        const SuspendingInstant now = SuspendingInstant::fromSeconds(5000);
        QTest::addColumn<QVariantMap>("session");
        QTest::addColumn<std::optional<double>>("seconds");
        // An invalid QVariant, written `{}` in the rows, leaves the property out of the map.
        const auto session = [](const QVariant& idle, const QVariant& since) {
            QVariantMap properties;
            if (idle.isValid())
                properties.insert(QStringLiteral("IdleHint"), idle);
            if (since.isValid())
                properties.insert(QStringLiteral("IdleSinceHintMonotonic"), since);
            return properties;
        };
        QTest::newRow("not idle") << session(false, qulonglong(0)) << std::optional(0.0);
        // With the hint false the date is ignored, even one 4000 s back.
        QTest::newRow("not idle, the last idleness long past") << session(false, microsBefore(now, 4000)) << std::optional(0.0);
        QTest::newRow("idle for 90 s") << session(true, microsBefore(now, 90)) << std::optional(90.0);
        // A date of 0 is the clock's own start, so the whole 5000 s count as idle.
        QTest::newRow("idle since boot") << session(true, qulonglong(0)) << std::optional(5000.0);
        // The date lies 10 s ahead, which would give -10; the result is held at 0 and is not an
        // error.
        QTest::newRow("idle from after now") << session(true, microsBefore(now, -10)) << std::optional(0.0);
        QTest::newRow("hint missing") << session({}, qulonglong(0)) << std::optional<double>();
        QTest::newRow("hint a number") << session(1, qulonglong(0)) << std::optional<double>();
        QTest::newRow("idle, since missing") << session(true, {}) << std::optional<double>();
        // Zero is a valid date when unsigned, as the "idle since boot" row shows, so it is the
        // type alone that makes this one unknown.
        QTest::newRow("idle, since signed") << session(true, qlonglong(0)) << std::optional<double>();
        // Unlike the date 10 s ahead, one this far out is taken for nonsense and gives no value
        // instead of 0.
        QTest::newRow("idle, since beyond any clock")
            << session(true, std::numeric_limits<qulonglong>::max()) << std::optional<double>();
    }

    void readsTheSessionsIdleHint()
    {
        QFETCH(QVariantMap, session);
        QFETCH(std::optional<double>, seconds);
        QString error;
        const std::optional<double> read = LogindUserIdleTime::secondsSinceLastInput(session, SuspendingInstant::fromSeconds(5000), error);
        // Compared first, because `*read` below may only be used when a value is there.
        QCOMPARE(read.has_value(), seconds.has_value());
        if (seconds)
            QCOMPARE(*read, *seconds);
        // The error text is filled exactly when there is no value, so callers can rely on it for
        // the log.
        QCOMPARE(error.isEmpty(), seconds.has_value());
    }

    void followsTheUsersSession()
    {
        test::LogCapture log;
        test::DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), login1));
        QVERIFY(addAutoSession(bus));
        ManualClock clock;
        LogindUserIdleTime idleTime(bus.connection(), clock);
        // A freshly added session is not idle, which reads as 0 and not as unknown.
        QCOMPARE(idleTime.secondsSinceLastInput(), std::optional(0.0));

        QVERIFY(setIdle(bus, true, microsBefore(clock.suspendingNow(), 90)));
        QCOMPARE(idleTime.secondsSinceLastInput(), std::optional(90.0));
        // The idleness counts on the monotonic clock, as logind dates it.
        clock.advance(30);
        QCOMPARE(idleTime.secondsSinceLastInput(), std::optional(120.0));
        // The clock that dates the idleness stands still while the machine sleeps: 90 s plus the
        // 30 s advanced stay 120 after 600 s asleep, not 720.
        clock.sleep(600);
        QCOMPARE(idleTime.secondsSinceLastInput(), std::optional(120.0));

        // Back at the keyboard: logind keeps the date of the last idleness, the hint decides.
        QVERIFY(setIdle(bus, false, microsBefore(clock.suspendingNow(), 120)));
        QCOMPARE(idleTime.secondsSinceLastInput(), std::optional(0.0));
        // Every reading above succeeded, so nothing may have been logged.
        QCOMPARE(log.texts(QStringLiteral("Logind")), QStringList());
    }

    // Unknown while logind or the session is out of reach, one line for each outage.
    void unknownWithoutLogindOrSession()
    {
        test::LogCapture log;
        test::DBusMockBus bus;
        ManualClock clock;
        LogindUserIdleTime idleTime(bus.connection(), clock);
        QCOMPARE(idleTime.secondsSinceLastInput(), std::nullopt);
        // Asked twice on purpose: the repeated failure must not add a second line.
        QCOMPARE(idleTime.secondsSinceLastInput(), std::nullopt);
        // logind up, but this process in no session of it: the same outage.
        QVERIFY(bus.startTemplate(QStringLiteral("logind"), login1));
        QCOMPARE(idleTime.secondsSinceLastInput(), std::nullopt);
        QCOMPARE(log.texts(QStringLiteral("Logind")).size(), 1);
        QVERIFY(log.texts(QStringLiteral("Logind")).constFirst().startsWith(
            QStringLiteral("logind cannot tell how long the user has been away, so the time since the last input is unknown: ")));

        QVERIFY(addAutoSession(bus));
        // A successful reading ends the outage, so the next failure is logged anew; the count
        // below therefore goes to 2 and not beyond, despite two failed readings.
        QCOMPARE(idleTime.secondsSinceLastInput(), std::optional(0.0));

        bus.stopService(login1);
        QCOMPARE(idleTime.secondsSinceLastInput(), std::nullopt);
        QCOMPARE(idleTime.secondsSinceLastInput(), std::nullopt);
        QCOMPARE(log.texts(QStringLiteral("Logind")).size(), 2);
        QVERIFY(log.contains(log.texts(QStringLiteral("Logind")).constLast(), LogLevel::error));

        // No bus at all.
        LogindUserIdleTime unconnected(QDBusConnection(QStringLiteral("not connected")), clock);
        QCOMPARE(unconnected.secondsSinceLastInput(), std::nullopt);
        // The first reader is still in its outage, yet this one logs its own line: each reader
        // keeps track of its outages separately.
        QCOMPARE(log.texts(QStringLiteral("Logind")).size(), 3);
    }
};

QUELVAR_TEST(LogindUserIdleTimeTest);
#include "LogindUserIdleTimeTest.moc"
