#include "ProgramRun.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace quelvar;
using namespace quelvar::test;

namespace {

const QString notificationService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationPath = QStringLiteral("/org/freedesktop/Notifications");

// The (summary, body) of each notification the server was asked to show.
QList<QStringList> notices(DBusMockBus& bus)
{
    QList<QStringList> shown;
    for (const QVariantList& arguments : bus.methodCalls(notificationService, notificationPath, QStringLiteral("Notify")))
        shown.append({arguments.value(3).toString(), arguments.value(4).toString()});
    return shown;
}

bool hasControlCharacters(const QByteArray& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

} // namespace

// A link built to break the log and the notices, handed to a running instance of the program.
class HostileLinkProgramTest : public QObject {
    Q_OBJECT
private:
    // A running program with a notification server on a private bus that has shown a notice.
    std::optional<QTemporaryDir> m_home;
    std::optional<DBusMockBus> m_bus;
    std::optional<ProgramRun> m_running;

private Q_SLOTS:
    void init()
    {
        m_home.emplace();
        m_bus.emplace();
        QVERIFY(m_bus->startTemplate(QStringLiteral("notification_daemon"), notificationService));
        m_running.emplace(m_home->path(), false, QStringList(), QString(), m_bus->address());
        DBusMockBus& bus = *m_bus;
        // Its requests on the bus are offered once it listens for later launches.
        QVERIFY2(waitUntil([&] { return bus.connection().interface()->isServiceRegistered(QStringLiteral("com.mirtel.app")).value(); },
                           kTimeoutMs),
                 m_running->outputSoFar().constData());

        // Notices are shown once the server's permission has arrived; until then they go to the menu.
        for (int attempt = 0; attempt < 10 && notices(bus).isEmpty(); ++attempt) {
            ProgramRun ready(m_home->path(), false, {QStringLiteral("mirtel://ready")}, {}, bus.address());
            QVERIFY2(ready.exitsCleanly(), ready.outputSoFar().constData());
            waitUntil([&] { return !notices(bus).isEmpty(); }, 2000);
        }
        QVERIFY(!notices(bus).isEmpty());
        bus.mock(notificationService, notificationPath, QStringLiteral("ClearCalls"));
    }
    void cleanup()
    {
        m_running.reset();
        m_bus.reset();
        m_home.reset();
    }

    void aHostileLinkIsOneLogLineAndAPlainNotice()
    {
        QTemporaryDir& home = *m_home;
        DBusMockBus& bus = *m_bus;

        const QString link = QStringLiteral("mirtel://activate?profile=A%1b[31mRED%0aforged%20line%0dB%00C");
        ProgramRun hostile(home.path(), false, {link}, {}, bus.address());
        QVERIFY2(hostile.exitsCleanly(), hostile.outputSoFar().constData());
        QVERIFY(waitUntil([&] { return !notices(bus).isEmpty(); }, kTimeoutMs));

        const QStringList notice = notices(bus).constFirst();
        QCOMPARE(notice.value(0), QStringLiteral("Quelvar"));
        QVERIFY2(notice.value(1).endsWith(QStringLiteral(": Profile not found")), qPrintable(notice.value(1)));
        QVERIFY(!hasControlCharacters(notice.value(1).toUtf8()));

        const QString logPath = home.filePath(QStringLiteral("state/mirtel/quelvar.log"));
        QVERIFY(waitUntil([&] { return readFile(logPath).contains("in URL: mirtel://activate"); }, kTimeoutMs));
        const QList<QByteArray> lines = readFile(logPath).split('\n');
        const auto isLinkLine = [](const QByteArray& line) { return line.contains("mirtel://activate") || line.contains("forged"); };
        QCOMPARE(std::count_if(lines.cbegin(), lines.cend(), isLinkLine), 1);
        QVERIFY2(std::find_if(lines.cbegin(), lines.cend(), isLinkLine)
                     ->endsWith(" error URLScheme: Profile 'A\\x1b[31mRED\\nforged line\\rB\\x00C' not found in URL: " + link.toUtf8()),
                 readFile(logPath).constData());
        for (const QByteArray& line : lines)
            QVERIFY2(!hasControlCharacters(line), line.constData());
    }

    // A link longer than a launch can hand over is refused as any link that cannot be carried
    // out is, and the launch that was given it says it failed.
    void aLinkTooLongIsRefusedWithANotice()
    {
        DBusMockBus& bus = *m_bus;
        const QString link = QStringLiteral("mirtel://activate?profile=") + QString(100 * 1024, u'x');
        ProgramRun tooLong(m_home->path(), false, {link}, {}, bus.address());
        const std::optional<int> status = tooLong.waitForExit();
        QVERIFY2(status && WIFEXITED(*status) && WEXITSTATUS(*status) != 0, tooLong.outputSoFar().constData());
        QVERIFY(waitUntil([&] { return !notices(bus).isEmpty(); }, kTimeoutMs));
        const QStringList notice = notices(bus).constFirst();
        QCOMPARE(notice.value(0), QStringLiteral("Quelvar"));
        QVERIFY2(notice.value(1).endsWith(QStringLiteral(": Link too long")), qPrintable(notice.value(1)));
        QVERIFY2(m_running->outputSoFar().contains("Refused a link of "), m_running->outputSoFar().constData());
        QVERIFY(!m_running->hasExited());
    }

    // The same link given to a launch that runs itself is refused the same way: nothing is
    // carried out, the notice says why, and the log does not take the link in.
    void aLinkTooLongGivenToTheFirstLaunchIsRefused()
    {
        DBusMockBus& bus = *m_bus;
        QTemporaryDir otherHome;
        const QString link = QStringLiteral("mirtel://activate?profile=") + QString(100 * 1024, u'x');
        ProgramRun first(otherHome.path(), false, {link}, {}, bus.address());
        QVERIFY2(waitUntil([&] { return !notices(bus).isEmpty(); }, kTimeoutMs), first.outputSoFar().constData());
        QVERIFY2(notices(bus).constFirst().value(1).endsWith(QStringLiteral(": Link too long")),
                 qPrintable(notices(bus).constFirst().value(1)));
        const QByteArray output = first.outputSoFar();
        QVERIFY2(output.contains("Refused a link of "), output.constData());
        QVERIFY2(!output.contains(QByteArray(4096, 'x')), "the log took the link in");
        QVERIFY(!first.hasExited());
    }
};

QUELVAR_TEST(HostileLinkProgramTest);
#include "HostileLinkProgramTest.moc"
