#include "platform/linux/PidfdProcessExitWatcher.h"

#include "foundation/GuardedCall.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <sys/syscall.h>
#include <unistd.h>

namespace quelvar {

namespace {

constexpr int kFallbackProbeIntervalMs = 1000;

bool processIsGone(qint32 pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Every path ends in deliver(), which runs the action at most once. Queued deliveries and the
// notifier are children of the watch, so destroying the watch cancels them.
class PidfdWatch final : public QObject, public ProcessExitWatch {
public:
    PidfdWatch(qint32 pid, std::function<void()> onExit)
        : m_onExit(std::move(onExit))
        , m_pid(pid)
    {
        if (pid < 1) {
            deliverLater();
            return;
        }
        m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (m_pidfd >= 0) {
            auto* notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
            QObject::connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
                notifier->setEnabled(false);
                deliver();
            });
        } else if (errno == ESRCH) {
            // Gone between the caller's check and now: still an exit, reported asynchronously.
            deliverLater();
        } else {
            auto* timer = new QTimer(this);
            timer->setTimerType(Qt::CoarseTimer);
            QObject::connect(timer, &QTimer::timeout, this, [this, timer, pid] {
                if (processIsGone(pid)) {
                    timer->stop();
                    deliver();
                }
            });
            timer->start(kFallbackProbeIntervalMs);
        }
    }

    ~PidfdWatch() override
    {
        // The notifier (a child) must stop watching the descriptor before it is closed.
        qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }

private:
    void deliverLater()
    {
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
    }

    void deliver()
    {
        // The action may destroy this watch, so nothing of it is touched afterwards.
        const auto onExit = std::move(m_onExit);
        m_onExit = nullptr;
        if (onExit) {
            static const Logger logger(QStringLiteral("ProcessExitWatcher"));
            runGuarded(logger, [pid = m_pid] { return QStringLiteral("Exit handler of process %1").arg(pid); }, onExit);
        }
    }

    std::function<void()> m_onExit;
    qint32 m_pid;
    int m_pidfd = -1;
};

} // namespace

std::unique_ptr<ProcessExitWatch> PidfdProcessExitWatcher::watchExit(qint32 pid, std::function<void()> onExit)
{
    return std::make_unique<PidfdWatch>(pid, std::move(onExit));
}

} // namespace quelvar
