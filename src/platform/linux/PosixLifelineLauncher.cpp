#include "platform/linux/PosixLifelineLauncher.h"

#include "platform/linux/ChildProcesses.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quelvar {

namespace {

class PosixLifelineProcess final : public LifelineProcess {
public:
    PosixLifelineProcess(pid_t pid, UniqueFd writeEnd)
        : m_pid(pid)
        , m_writeEnd(std::move(writeEnd))
    {
    }

    ~PosixLifelineProcess() override
    {
        closeLifeline();
        // The child now acts and then exits; it is reaped without holding up the caller.
        if (isRunning())
            ChildProcesses::reapInBackground(m_pid, std::chrono::milliseconds(0));
    }

    PosixLifelineProcess(const PosixLifelineProcess&) = delete;
    PosixLifelineProcess& operator=(const PosixLifelineProcess&) = delete;

    qint32 pid() const override { return m_pid; }

    bool isRunning() override
    {
        while (!m_reaped) {
            int status = 0;
            const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
            if (reaped == 0)
                return true;
            if (reaped < 0 && errno == EINTR)
                continue;
            m_reaped = true; // exited and reaped now, or not ours to wait for any more
        }
        return false;
    }

    void stop() override
    {
        if (m_reaped)
            return;
        // Unreaped, the pid cannot have been handed to another process yet.
        ::kill(m_pid, SIGTERM);
        ChildProcesses::waitFor(m_pid);
        m_reaped = true;
    }

    void closeLifeline() override { m_writeEnd.reset(); }

private:
    pid_t m_pid;
    UniqueFd m_writeEnd;
    bool m_reaped = false;
};

} // namespace

LifelineLauncher::Launch PosixLifelineLauncher::launch(const QString& path, const QStringList& arguments)
{
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {nullptr, ChildProcesses::errorText(errno)};
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    // A session of its own: a signal to the program's process group, a hang-up of its terminal or
    // a supervisor ending the whole group must not take the child down before it can act.
    const auto spawned = ChildProcesses::spawn(path, arguments, readEnd.get(), -1, ChildProcesses::Placement::ownSession);
    if (spawned.pid < 0)
        return {nullptr, ChildProcesses::errorText(spawned.error)};
    return {std::make_unique<PosixLifelineProcess>(spawned.pid, std::move(writeEnd)), {}};
}

} // namespace quelvar
