#include "platform/linux/TerminationSignals.h"

#include "foundation/Logger.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quelvar {

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// The write end of the active instance's pipe, -1 when none is active. The handler may run on any
// thread and may only do async-signal-safe work: a lock-free atomic load and a write.
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);
// Whether an instance is active; claimed before its handlers are installed.
std::atomic<bool> g_claimed{false};

void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (const int fd = g_writeFd.load(); fd >= 0)
        [[maybe_unused]] auto written = ::write(fd, &byte, 1);
    errno = savedErrno;
}

const Logger& logger()
{
    static const Logger logger(QStringLiteral("Launch"));
    return logger;
}

} // namespace

struct TerminationSignals::Private {
    bool active = false;
    int fds[2] = {-1, -1}; // write end, read end
    std::array<struct sigaction, kSignals.size()> previous{};
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    if (g_claimed.exchange(true)) {
        logger().error("Termination signals are already handled by another instance; this one does nothing");
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, d->fds) != 0) {
        logger().error("Cannot make the pipe for termination signals (%{public}s); SIGTERM, SIGINT and SIGHUP end the "
                    "program without putting power state back in order",
            std::strerror(errno));
        d->fds[0] = d->fds[1] = -1;
        g_claimed = false;
        return;
    }
    d->active = true;
    g_writeFd = d->fds[0];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &d->previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    if (!d->active)
        return;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &d->previous[i], nullptr);
    g_writeFd = -1;
    d->notifier.reset();
    for (int fd : d->fds)
        ::close(fd);
    g_claimed = false;
}

bool TerminationSignals::isActive() const
{
    return d->active;
}

void TerminationSignals::startDelivering()
{
    if (!d->active || d->notifier)
        return;
    // The notifier reports a pipe that already holds bytes, so requests that arrived earlier are
    // delivered on the loop's first turn.
    d->notifier = std::make_unique<QSocketNotifier>(d->fds[1], QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(d->fds[1], &byte, 1) == 1)
            Q_EMIT terminationRequested(byte);
    });
}

} // namespace quelvar
