#include "platform/linux/PosixBoundedProcess.h"

#include "platform/linux/ChildProcesses.h"
#include "platform/linux/UniqueFd.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quelvar {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kDrainGrace{1000};
constexpr milliseconds kKillGrace{2000};
// Without a pidfd (a kernel that lacks it, or no descriptor left) the exit is checked this often.
constexpr milliseconds kExitCheckInterval{20};
// Longer time-outs than this are treated as this: a deadline this far away never comes anyway,
// and the conversion to the clock's ticks cannot overflow.
constexpr double kLongestTimeout = 365.0 * 24 * 3600;

// What the child has written so far. Collection stops for good at end-of-file or once the output
// passes the ceiling; past the ceiling nothing is kept, not even the part that fitted.
class OutputCollector {
public:
    explicit OutputCollector(int fd) : m_fd(fd) {}

    bool isCollecting() const { return m_collecting; }
    bool overflowed() const { return m_overflowed; }
    const QByteArray& data() const { return m_data; }

    // Reads whatever the pipe holds now.
    void drain()
    {
        std::array<char, 16384> buffer {};
        while (m_collecting) {
            const ssize_t count = ::read(m_fd, buffer.data(), buffer.size());
            if (count > 0) {
                append(buffer.data(), qsizetype(count));
            } else if (count == 0) {
                m_collecting = false;
            } else if (errno != EINTR) {
                // EAGAIN: nothing more for now. Anything else: the pipe cannot be read, which
                // ends the output as end-of-file would.
                if (errno != EAGAIN) // EWOULDBLOCK is the same value on Linux
                    m_collecting = false;
                return;
            }
        }
    }

private:
    void append(const char* bytes, qsizetype count)
    {
        if (m_data.size() + count > BoundedProcess::outputCeiling) {
            m_overflowed = true;
            m_collecting = false;
            m_data = QByteArray();
            return;
        }
        m_data.append(bytes, count);
    }

    int m_fd;
    QByteArray m_data;
    bool m_collecting = true;
    bool m_overflowed = false;
};

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<decltype(left)>(left, 0, 60 * 60 * 1000));
}

bool hasExitedWithoutReaping(pid_t pid)
{
    siginfo_t info {};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD; // not ours to wait for any more: nothing left to wait on
    return info.si_pid == pid;
}

enum class WaitOutcome { ready, timedOut };

// Polls the child's output (while it is collected) and, when `pidfd` is given, its exit, until
// `done` holds or the deadline passes.
template <class Done>
WaitOutcome pollUntil(Clock::time_point deadline, OutputCollector& output, int readFd, int pidfd, pid_t pid,
    bool& exited, Done done)
{
    while (!done()) {
        const int left = millisecondsUntil(deadline);
        if (left == 0)
            return WaitOutcome::timedOut;
        std::array<pollfd, 2> fds {};
        nfds_t count = 0;
        int outputIndex = -1;
        int exitIndex = -1;
        if (output.isCollecting()) {
            outputIndex = int(count);
            fds[count++] = {readFd, POLLIN, 0};
        }
        const bool watchingExit = !exited && pidfd >= 0;
        if (watchingExit) {
            exitIndex = int(count);
            fds[count++] = {pidfd, POLLIN, 0};
        }
        const bool checksExitByHand = !exited && pidfd < 0;
        const int wait = checksExitByHand ? std::min(left, int(kExitCheckInterval.count())) : left;
        const int ready = ::poll(fds.data(), count, wait);
        if (ready < 0 && errno != EINTR)
            std::this_thread::sleep_for(kExitCheckInterval);
        if (outputIndex >= 0 && fds[std::size_t(outputIndex)].revents != 0)
            output.drain();
        if (exitIndex >= 0 && (fds[std::size_t(exitIndex)].revents & POLLIN))
            exited = true;
        if (checksExitByHand && hasExitedWithoutReaping(pid))
            exited = true;
    }
    return WaitOutcome::ready;
}

} // namespace

std::optional<BoundedProcess::Result> PosixBoundedProcess::run(const QString& path, const QStringList& arguments,
    double timeout)
{
    int pipeFds[2] = {-1, -1};
    // Close-on-exec, so children another thread starts meanwhile do not inherit either end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_log.error("%{public}s failed to launch: %s", path, ChildProcesses::errorText(errno));
        return std::nullopt;
    }
    UniqueFd readEnd(pipeFds[0]);
    UniqueFd writeEnd(pipeFds[1]);
    // Only the parent's end is non-blocking; the child's end keeps its blocking writes.
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    const auto spawned = ChildProcesses::spawn(path, arguments, -1, writeEnd.get(),
        ChildProcesses::Placement::ownProcessGroup);
    if (spawned.pid < 0) {
        m_log.error("%{public}s failed to launch: %s", path, ChildProcesses::errorText(spawned.error));
        return std::nullopt;
    }
    const pid_t pid = spawned.pid;
    // Only the child may hold the write end now, or end-of-file would never come.
    writeEnd.reset();

    // A time-out that is not a number gives the child no time rather than unbounded time.
    const double boundedTimeout = std::isnan(timeout) ? 0.0 : std::clamp(timeout, 0.0, kLongestTimeout);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(boundedTimeout));
    // A pidfd of a child that already exited is readable at once, so no exit is missed.
    UniqueFd pidfd(int(::syscall(SYS_pidfd_open, pid, 0)));
    OutputCollector output(readEnd.get());
    bool exited = false;

    if (pollUntil(deadline, output, readEnd.get(), pidfd.get(), pid, exited, [&] { return exited; })
        == WaitOutcome::timedOut) {
        m_log.error("%{public}s exceeded %{public}f s — terminating", path, timeout);
        ::killpg(pid, SIGTERM);
        ChildProcesses::reapInBackground(pid, kKillGrace, [log = m_log, path, pid] {
            log.error("%{public}s SIGTERM grace over — sending SIGKILL to process group %d", path, pid);
            ::killpg(pid, SIGKILL);
        });
        return std::nullopt;
    }

    if (pollUntil(Clock::now() + kDrainGrace, output, readEnd.get(), -1, pid, exited,
            [&] { return !output.isCollecting(); })
        == WaitOutcome::timedOut) {
        m_log.error("%{public}s exited but its output never reached EOF — discarding a partial read", path);
        ::killpg(pid, SIGKILL);
        ChildProcesses::waitFor(pid);
        return std::nullopt;
    }

    const auto statusWord = ChildProcesses::waitFor(pid);
    if (output.overflowed()) {
        m_log.error("%{public}s wrote past the %{public}ld byte ceiling — discarding rather than parsing what fit", path,
            outputCeiling);
        return std::nullopt;
    }
    if (!statusWord)
        return std::nullopt;
    return Result{ChildProcesses::decodeStatus(*statusWord), QString::fromUtf8(output.data())};
}

} // namespace quelvar
