/*
 * Starts child processes with posix_spawn and collects their exit statuses. A spawn gathers the
 * descriptor setup, the signal state and the placement in one settings object, builds the argument
 * vector and makes a single call, whose result carries either a pid or an error number. That pid
 * then has to go to waitFor() or reapInBackground() once, or the ended child stays behind as a
 * zombie.
 */
#include "platform/linux/ChildProcesses.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quelvar {

namespace {

// posix_spawn wants mutable strings; these own them for the duration of the call.
class ArgumentVector {
public:
    ArgumentVector(const QString& path, const QStringList& arguments)
    {
        m_strings.reserve(std::size_t(arguments.size()) + 1);
        m_strings.push_back(QFile::encodeName(path));
        for (const QString& argument : arguments)
            m_strings.push_back(argument.toLocal8Bit());
        // The pointers are taken once all the strings are in place, and the closing null marks the
        // end of the list for the child.
        for (QByteArray& string : m_strings)
            m_pointers.push_back(string.data());
        m_pointers.push_back(nullptr);
    }

    char* const* data() { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_strings;
    std::vector<char*> m_pointers;
};

// Ties the two init calls to their destroy calls on every way out of spawn(). A copy would destroy
// the same storage twice, so there is none.
class SpawnSettings {
public:
    SpawnSettings()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions {};
    posix_spawnattr_t attributes {};
};

constexpr char kNullDevice[] = "/dev/null";

} // namespace

ChildProcesses::Spawn ChildProcesses::spawn(const QString& path, const QStringList& arguments, int input, int output,
    Placement placement)
{
    SpawnSettings settings;
    auto* actions = &settings.actions;
    // The child carries out these actions in the order they are added. The given descriptors must
    // be duplicated onto 0 and 1 before the closefrom at the end closes the originals.
    if (input >= 0)
        ::posix_spawn_file_actions_adddup2(actions, input, STDIN_FILENO);
    else
        ::posix_spawn_file_actions_addopen(actions, STDIN_FILENO, kNullDevice, O_RDONLY, 0);
    if (output >= 0)
        ::posix_spawn_file_actions_adddup2(actions, output, STDOUT_FILENO);
    else
        ::posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, kNullDevice, O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(actions, STDERR_FILENO, kNullDevice, O_WRONLY, 0);
    // Descriptors another thread opens without close-on-exec must not leak into the child either;
    // a leaked pipe end would keep an end-of-file from ever arriving.
    ::posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);

    // Ignored signals and the blocked mask survive an exec, so without this reset the child would
    // start with those of the calling thread and program.
    sigset_t allSignals;
    sigfillset(&allSignals);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    ::posix_spawnattr_setsigdefault(&settings.attributes, &allSignals);
    ::posix_spawnattr_setsigmask(&settings.attributes, &noSignals);
    int flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // A new session brings a new process group with it. Otherwise group 0 stands for the child's
    // own pid: child 4321 leads group 4321, and kill(-4321, signal) reaches it and what it starts
    // there.
    if (placement == Placement::ownSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        flags |= POSIX_SPAWN_SETPGROUP;
        ::posix_spawnattr_setpgroup(&settings.attributes, 0);
    }
    ::posix_spawnattr_setflags(&settings.attributes, static_cast<short>(flags));

    ArgumentVector argv(path, arguments);
    Spawn result;
    const int error = ::posix_spawn(&result.pid, argv.data()[0], actions, &settings.attributes, argv.data(), environ);
    // posix_spawn returns the error number instead of setting errno, and the pid has no defined
    // value after a failure.
    if (error != 0) {
        result.pid = -1;
        result.error = error;
    }
    return result;
}

std::optional<int> ChildProcesses::waitFor(pid_t pid)
{
    int status = 0;
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &status, 0);
        if (reaped == pid)
            return status;
        if (reaped < 0 && errno == EINTR)
            continue;
        // What is left is an error such as ECHILD: no such child, or one already reaped.
        return std::nullopt;
    }
}

// On Linux the word 0x0300, an exit with code 3, gives 3, and the word 9, a death by SIGKILL,
// gives 9. The result alone does not tell an exit from a signal.
qint32 ChildProcesses::decodeStatus(int statusWord)
{
    return WIFSIGNALED(statusWord) ? WTERMSIG(statusWord) : WEXITSTATUS(statusWord);
}

void ChildProcesses::reapInBackground(pid_t pid, std::chrono::milliseconds delay, std::function<void()> beforeReap)
{
    auto reap = [pid, delay, beforeReap = std::move(beforeReap)] {
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
        // Until waitFor() below, even a child that has ended keeps its pid, so a signal sent from
        // here cannot hit an unrelated process that was given the same number.
        if (beforeReap)
            beforeReap();
        waitFor(pid);
    };
    try {
        // The thread gets a copy, so `reap` can still be called below when no thread starts.
        std::thread(reap).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the caller waits rather than leave the child unended or unreaped.
        reap();
    }
}

QString ChildProcesses::errorText(int error)
{
    return QString::fromStdString(std::system_category().message(error));
}

} // namespace quelvar
