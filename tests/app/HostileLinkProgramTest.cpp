#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace quelvar;
using namespace quelvar::test;

namespace {

constexpr int kTimeoutMs = 60000; // a sanitizer build on a busy machine starts slowly

const QString notificationService = QStringLiteral("org.freedesktop.Notifications");
const QString notificationPath = QStringLiteral("/org/freedesktop/Notifications");

// The program as the desktop starts it for a user: offscreen, its folders under `home`, the
// session bus a test's private bus (with a notification server on it) and the system bus nowhere.
class ProgramOnBus {
public:
    ProgramOnBus(const QString& home, const QString& sessionBus, const QStringList& arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QUELVAR_TEST_HOST")); // a real launch, with the single-instance check
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(QUELVAR_PROGRAM), arguments);
    }

    ~ProgramOnBus()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(kTimeoutMs))
            m_process.kill();
        m_process.waitForFinished();
    }

    bool exitsCleanly()
    {
        return m_process.waitForFinished(kTimeoutMs) && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    QByteArray output() { return m_process.readAll(); }

private:
    QProcess m_process;
};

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
private Q_SLOTS:
    void aHostileLinkIsOneLogLineAndAPlainNotice()
    {
        QTemporaryDir home;
        DBusMockBus bus;
        QVERIFY(bus.startTemplate(QStringLiteral("notification_daemon"), notificationService));
        ProgramOnBus running(home.path(), bus.address());
        // Its requests on the bus are offered once it listens for later launches.
        QVERIFY2(waitUntil([&] { return bus.connection().interface()->isServiceRegistered(QStringLiteral("com.mirtel.app")).value(); },
                           kTimeoutMs),
                 running.output().constData());

        // Notices are shown once the server's permission has arrived; until then they go to the menu.
        for (int attempt = 0; attempt < 10 && notices(bus).isEmpty(); ++attempt) {
            ProgramOnBus ready(home.path(), bus.address(), {QStringLiteral("mirtel://ready")});
            QVERIFY2(ready.exitsCleanly(), ready.output().constData());
            waitUntil([&] { return !notices(bus).isEmpty(); }, 2000);
        }
        QVERIFY(!notices(bus).isEmpty());
        bus.mock(notificationService, notificationPath, QStringLiteral("ClearCalls"));

        const QString link = QStringLiteral("mirtel://activate?profile=A%1b[31mRED%0aforged%20line%0dB%00C");
        ProgramOnBus hostile(home.path(), bus.address(), {link});
        QVERIFY2(hostile.exitsCleanly(), hostile.output().constData());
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
};

QUELVAR_TEST(HostileLinkProgramTest);
#include "HostileLinkProgramTest.moc"
