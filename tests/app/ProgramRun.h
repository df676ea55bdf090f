#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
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

namespace quelvar::test {

constexpr int kTimeoutMs = 60000; // a sanitizer build on a busy machine starts slowly

// The program itself, run as a user would run it from a terminal, on the offscreen platform and
// with every bus address pointing nowhere (or at a test's private bus), so it touches none of the
// machine's services. Its standard output and error go to one pipe that the
// test reads, and may close.
class ProgramRun {
public:
    // `testHost` false runs it as a user would, with the single-instance check; `arguments` follow
    // the program's path; `systemBus` and `sessionBus` are the addresses of the buses it takes for
    // the system's and the session's; `program` is the executable (the build's by default);
    // `settings` ("NAME=value") replace the environment given above.
    explicit ProgramRun(const QString& home, bool testHost = true, const QStringList& arguments = {},
                        const QString& systemBus = {}, const QString& sessionBus = {},
                        const QString& program = QStringLiteral(QUELVAR_PROGRAM), const QStringList& settings = {})
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_output = fds[0];
        const std::string folder = QFile::encodeName(home).toStdString();
        const std::string nowhere = "unix:path=" + folder + "/no-bus";
        std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen", "QT_FORCE_STDERR_LOGGING=1",
            "XDG_RUNTIME_DIR=" + folder + "/runtime",
            "XDG_CONFIG_HOME=" + folder + "/config", "XDG_STATE_HOME=" + folder + "/state",
            "XDG_CACHE_HOME=" + folder + "/cache",
            "DBUS_SYSTEM_BUS_ADDRESS=" + (systemBus.isEmpty() ? nowhere : systemBus.toStdString()),
            "DBUS_SESSION_BUS_ADDRESS=" + (sessionBus.isEmpty() ? nowhere : sessionBus.toStdString())};
        for (const QString& setting : settings) {
            const std::string entry = QFile::encodeName(setting).toStdString();
            const auto same = [&](const std::string& given) { return given.substr(0, given.find('=') + 1) == entry.substr(0, entry.find('=') + 1); };
            std::erase_if(environment, same);
            environment.push_back(entry);
        }
        const auto overridden = [&](std::string_view entry) {
            return std::any_of(environment.cbegin(), environment.cend(), [&](const std::string& setting) {
                return entry.substr(0, entry.find('=') + 1) == setting.substr(0, setting.find('=') + 1);
            });
        };
        const std::string_view testHostSetting = "QUELVAR_TEST_HOST=";
        for (char** entry = environ; *entry; ++entry) {
            if (!overridden(*entry) && !std::string_view(*entry).starts_with(testHostSetting))
                environment.emplace_back(*entry);
        }
        if (testHost)
            environment.emplace_back("QUELVAR_TEST_HOST=1");
        // Only the user may use the runtime folder.
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        std::string executable = QFile::encodeName(program).toStdString();
        std::vector<std::string> argumentTexts;
        for (const QString& argument : arguments)
            argumentTexts.push_back(argument.toStdString());
        std::vector<char*> argv{executable.data()};
        for (std::string& argument : argumentTexts)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&m_pid, executable.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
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
    // What the program wrote until now, for a failure's message after a wait that read none of it.
    // A copy: a later read in the same message's statement may move the buffer.
    QByteArray outputSoFar()
    {
        readAvailable();
        return m_read;
    }
    // Reads what the program wrote so far, without waiting.
    void readAvailable()
    {
        char buffer[4096];
        pollfd entry{m_output, POLLIN, 0};
        while (m_output >= 0 && ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN)) {
            const ssize_t n = ::read(m_output, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_read.append(buffer, n);
        }
    }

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

    // Whether the program has ended, without waiting; its status is kept when it has.
    bool hasExited()
    {
        int status = 0;
        if (!m_status && m_pid > 0 && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
            m_status = status;
        return m_status.has_value();
    }

    // The wait status once the program ended, absent when it runs past the time-out. What it
    // wrote is read meanwhile, so a failure's message can show why it ended (or did not).
    std::optional<int> waitForExit()
    {
        QElapsedTimer timer;
        timer.start();
        while (!hasExited() && !timer.hasExpired(kTimeoutMs)) {
            readAvailable();
            QTest::qSleep(10);
        }
        readAvailable();
        return m_status;
    }

    // Whether the program ended with status 0 within the time-out.
    bool exitsCleanly()
    {
        const std::optional<int> status = waitForExit();
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

private:
    pid_t m_pid = 0;
    int m_output = -1;
    QByteArray m_read;
    std::optional<int> m_status;
};

} // namespace quelvar::test
