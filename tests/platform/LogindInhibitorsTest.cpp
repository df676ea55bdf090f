#include "platform/linux/LogindInhibitors.h"

#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/SystemBusNames.h"
#include "support/TestRegistry.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QTest>

#include <optional>

using namespace quelvar;

namespace {

// A logind that takes Inhibit calls and answers none of them, and gives its name up to another.
class SilentLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    int inhibitCalls = 0;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString&, const QString&, const QString&, const QString&, const QDBusMessage& message)
    {
        ++inhibitCalls;
        message.setDelayedReply(true);
        return {};
    }
};

// A connection of its own on the test's bus that owns logind's name, until another takes it.
struct LogindInstance {
    QString connectionName;
    QDBusConnection connection;
    SilentLogind logind;

    LogindInstance(const QString& address, const QString& name)
        : connectionName(name)
        , connection(QDBusConnection::connectToBus(address, name))
    {
    }
    ~LogindInstance() { QDBusConnection::disconnectFromBus(connectionName); }

    bool takeName()
    {
        return connection.registerObject(test::kLogindPath, &logind, QDBusConnection::ExportAllSlots)
            && connection.interface()
                   ->registerService(test::kLogindService, QDBusConnectionInterface::ReplaceExistingService,
                                     QDBusConnectionInterface::AllowReplacement)
                   .value()
            == QDBusConnectionInterface::ServiceRegistered;
    }
};

} // namespace

class LogindInhibitorsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A logind replaced by another with an Inhibit unanswered: the holder hears the first one
    // leave before the next one comes, and the bus's word that the first left without answering,
    // which comes after, does not make the one on the bus now read as not answering.
    void aReplacedLogindsUnansweredRequestSaysNothingOfTheNextOne()
    {
        test::DBusMockBus bus;
        QVERIFY(bus.isValid());
        auto first = std::make_unique<LogindInstance>(bus.address(), QStringLiteral("first logind"));
        QVERIFY(first->takeName());
        LogindInhibitors inhibitors(bus.connection());
        QStringList changes;
        inhibitors.setOnServiceChanged([&](const QString& oldOwner, const QString& newOwner) {
            changes.append(QStringLiteral("%1>%2 %3").arg(oldOwner, newOwner, inhibitors.isAnswering() ? QStringLiteral("answering") : QStringLiteral("away")));
        });
        QString owner;
        QCOMPARE(inhibitors.owner(owner), PowerAssertions::kSuccess);
        QCOMPARE(owner, first->connection.baseService());
        QObject context;
        std::optional<LogindInhibitors::InhibitAnswer> answer;
        inhibitors.inhibitLater(owner, QStringLiteral("idle"), QStringLiteral("Quelvar"), QStringLiteral("test"), &context,
                                [&](const LogindInhibitors::InhibitAnswer& answered) { answer = answered; });
        QVERIFY(test::waitUntil([&] { return first->logind.inhibitCalls == 1; }));

        LogindInstance next(bus.address(), QStringLiteral("next logind"));
        QVERIFY(next.takeName());
        const QString firstName = first->connection.baseService();
        const QString nextName = next.connection.baseService();
        QVERIFY(test::waitUntil([&] { return changes.size() == 2; }));
        QCOMPARE(changes, (QStringList{firstName + QStringLiteral("> away"), QStringLiteral(">") + nextName + QStringLiteral(" answering")}));

        first.reset();
        QVERIFY(test::waitUntil([&] { return answer.has_value(); }));
        QCOMPARE(answer->ending, LogindLockPort::Ending::serviceLeft);
        QCOMPARE(answer->code, PowerAssertions::kNotResponding);
        QVERIFY(inhibitors.isAnswering());
        QCOMPARE(changes.size(), 2);
    }
};

QUELVAR_TEST(LogindInhibitorsTest);
#include "LogindInhibitorsTest.moc"
