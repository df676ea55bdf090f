/*
 * Turns a process id into a handle whose terminate() sends SIGTERM. Both pin() and terminate()
 * report failures as errno values, with 0 for success. pin() chooses between a handle that owns a
 * pidfd and, only when the kernel answers ENOSYS, one that keeps the bare id.
 */
#include "platform/linux/PidfdProcessSignaller.h"

#include <cerrno>
#include <csignal>

#include <sys/syscall.h>
#include <unistd.h>

namespace quelvar {

namespace {

class PidfdPinnedProcess final : public PinnedProcess {
public:
    explicit PidfdPinnedProcess(int pidfd)
        : m_pidfd(pidfd)
    {
    }
    ~PidfdPinnedProcess() override { ::close(m_pidfd); }
    PidfdPinnedProcess(const PidfdPinnedProcess&) = delete;
    PidfdPinnedProcess& operator=(const PidfdPinnedProcess&) = delete;

    int terminate() override
    {
        if (::syscall(SYS_pidfd_send_signal, m_pidfd, SIGTERM, nullptr, 0) == 0)
            return 0;
        return errno;
    }

private:
    int m_pidfd;
};

// Without pidfds only the id can be signalled.
class PidPinnedProcess final : public PinnedProcess {
public:
    explicit PidPinnedProcess(qint32 pid)
        : m_pid(pid)
    {
    }

    int terminate() override
    {
        // kill takes 0 and negative ids as process groups, so they are refused here.
        if (m_pid < 1)
            return EINVAL;
        return ::kill(m_pid, SIGTERM) == 0 ? 0 : errno;
    }

private:
    qint32 m_pid;
};

} // namespace

ProcessSignaller::Pin PidfdProcessSignaller::pin(qint32 pid)
{
    if (pid < 1)
        return {nullptr, EINVAL};
    const long pidfd = ::syscall(SYS_pidfd_open, pid, 0);
    if (pidfd >= 0)
        return {std::make_unique<PidfdPinnedProcess>(int(pidfd)), 0};
    const int error = errno;
    if (error != ENOSYS)
        return {nullptr, error};
    // A kill refused with EPERM still proves that the process exists, so only ESRCH denies the
    // pin.
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return {nullptr, ESRCH};
    return {std::make_unique<PidPinnedProcess>(pid), 0};
}

} // namespace quelvar
