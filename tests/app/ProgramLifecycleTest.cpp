#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quelvar;

namespace {

constexpr int kTimeoutMs = 60000; // a sanitizer build on a busy machine starts slowly

// The program itself, run as a user would run it from a terminal, on the offscreen platform and
// with every bus address pointing nowhere, so it touches none of the machine's services. Its
// standard output and error go to one pipe that the test reads, and may close.
class ProgramRun {
public:
    explicit ProgramRun(const QString& home)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_output = fds[0];
        const std::string folder = QFile::encodeName(home).toStdString();
        const std::string nowhere = "unix:path=" + folder + "/no-bus";
        std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen", "QUELVAR_TEST_HOST=1", "QT_FORCE_STDERR_LOGGING=1",
            "XDG_CONFIG_HOME=" + folder + "/config", "XDG_STATE_HOME=" + folder + "/state",
            "XDG_CACHE_HOME=" + folder + "/cache", "DBUS_SYSTEM_BUS_ADDRESS=" + nowhere,
            "DBUS_SESSION_BUS_ADDRESS=" + nowhere};
        const auto overridden = [&](std::string_view entry) {
            return std::any_of(environment.cbegin(), environment.cend(), [&](const std::string& setting) {
                return entry.substr(0, entry.find('=') + 1) == setting.substr(0, setting.find('=') + 1);
            });
        };
        for (char** entry = environ; *entry; ++entry) {
            if (!overridden(*entry))
                environment.emplace_back(*entry);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        char program[] = QUELVAR_PROGRAM;
        char* argv[] = {program, nullptr};
        if (::posix_spawn(&m_pid, program, &actions, nullptr, argv, envp.data()) != 0)
            m_pid = 0;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }

    ~ProgramRun()
    {
        closeOutput();
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }
    const QByteArray& output() const { return m_read; }

    // Reads the output until it holds `text`; false at its end or after the time-out.
    bool waitForOutput(const QByteArray& text)
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_read.contains(text)) {
            pollfd entry{m_output, POLLIN, 0};
            if (::poll(&entry, 1, 100) < 0 && errno != EINTR)
                return false;
            char buffer[4096];
            const ssize_t n = (entry.revents & (POLLIN | POLLHUP)) ? ::read(m_output, buffer, sizeof buffer) : -1;
            if (n == 0)
                return false;
            if (n > 0)
                m_read.append(buffer, n);
            if (timer.hasExpired(kTimeoutMs))
                return false;
        }
        return true;
    }

    // Whoever read the program's output goes away.
    void closeOutput()
    {
        if (m_output >= 0)
            ::close(m_output);
        m_output = -1;
    }

    // The wait status once the program ended, absent when it runs past the time-out.
    std::optional<int> waitForExit()
    {
        QElapsedTimer timer;
        timer.start();
        while (!m_status && !timer.hasExpired(kTimeoutMs)) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = status;
            else
                QTest::qSleep(10);
        }
        return m_status;
    }

private:
    pid_t m_pid = 0;
    int m_output = -1;
    QByteArray m_read;
    std::optional<int> m_status;
};

// Whether the process handles `signalNumber` itself (its bit in the caught-signals mask).
bool catches(pid_t pid, int signalNumber)
{
    for (const QByteArray& line : test::readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

QString describe(const std::optional<int>& status)
{
    if (!status)
        return QStringLiteral("still running");
    if (WIFSIGNALED(*status))
        return QStringLiteral("ended by signal %1").arg(WTERMSIG(*status));
    return QStringLiteral("exited with %1").arg(WEXITSTATUS(*status));
}

} // namespace

// The program's own process: a request to end it takes the quit path, whatever happened to its
// output, and however early it comes.
class ProgramLifecycleTest : public QObject {
    Q_OBJECT
private:
    std::optional<QTemporaryDir> m_home;

    QByteArray logFile() const { return test::readFile(m_home->filePath(QStringLiteral("state/mirtel/quelvar.log"))); }

private Q_SLOTS:
    void init() { m_home.emplace(); }

    // The quit path logs, so an output nobody reads any more must not end the program on its way.
    void quitsCleanlyAfterItsOutputWentAway_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void quitsCleanlyAfterItsOutputWentAway()
    {
        QFETCH(int, signalNumber);
        ProgramRun program(m_home->path());
        QVERIFY(program.pid() > 0);
        QVERIFY2(program.waitForOutput("started (pid"), program.output().constData());

        program.closeOutput();
        QCOMPARE(::kill(program.pid(), signalNumber), 0);
        const std::optional<int> status = program.waitForExit();
        QVERIFY2(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0, qPrintable(describe(status)));
        QVERIFY(logFile().contains("Signal " + QByteArray::number(signalNumber) + " received"));
        QVERIFY(logFile().contains("Quelvar is terminating"));
    }

    // A request as early as the program can take one: while it is still starting.
    void quitsCleanlyWhenAskedWhileStarting()
    {
        ProgramRun program(m_home->path());
        QVERIFY(program.pid() > 0);
        QElapsedTimer timer;
        timer.start();
        while (!catches(program.pid(), SIGTERM) && !timer.hasExpired(kTimeoutMs)) {
        }
        QCOMPARE(::kill(program.pid(), SIGTERM), 0);

        const std::optional<int> status = program.waitForExit();
        QVERIFY2(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0, qPrintable(describe(status)));
        QVERIFY(logFile().contains("Signal 15 received"));
        QVERIFY(logFile().contains("Quelvar is terminating"));
    }
};

QUELVAR_TEST(ProgramLifecycleTest);
#include "ProgramLifecycleTest.moc"
