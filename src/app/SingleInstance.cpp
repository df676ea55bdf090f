#include "app/SingleInstance.h"

#include "foundation/UserDefaults.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

#include <limits>

namespace quelvar {

namespace {

constexpr char kBundleIdentifier[] = "com.mirtel.app";
// A batch is what one launch's command line can carry, a few megabytes at most.
constexpr qsizetype kMaximumBatchBytes = 16 * 1024 * 1024;
// A peer still unfinished long after a later launch gives up never ends.
constexpr int kUnfinishedAfterMs = SingleInstance::kHandoverTimeoutMs;
// How long a lock whose holder has not said who it is may stay so, and how often it is looked at.
constexpr int kHolderStartingMs = 10'000;
constexpr unsigned long kLookAgainMs = 20;
// Stale locks removed in one claim before giving up: each removal lets another launch in first.
constexpr int kMaximumStaleLocks = 3;

} // namespace

SingleInstance::SingleInstance(QString folder, QString name, qint32 ownPid, SignalProbe probe, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_name(std::move(name))
    , m_ownPid(ownPid)
    , m_probe(std::move(probe))
    , m_lock(QDir(m_folder).filePath(m_name + QStringLiteral(".lock")))
{
    // A lock is stale only when its holder is gone, however old it is.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder()
{
    return QFileInfo(UserDefaults::standardFilePath()).absolutePath();
}

std::optional<RunningApplication> SingleInstance::otherRunningInstance(const std::optional<QString>& bundleIdentifier,
                                                                       qint32 ownPid,
                                                                       const QList<RunningApplication>& applications,
                                                                       const SignalProbe& probe)
{
    if (!bundleIdentifier || bundleIdentifier->isEmpty())
        return std::nullopt;
    for (const RunningApplication& application : applications) {
        if (application.bundleIdentifier != bundleIdentifier || application.pid == ownPid || application.isTerminated)
            continue;
        switch (probe(application.pid)) {
        case ProcessList::SignalProbe::succeeded:
        case ProcessList::SignalProbe::permissionDenied:
            return application;
        default:
            break;
        }
    }
    return std::nullopt;
}

std::optional<RunningApplication> SingleInstance::claim()
{
    // A relative path would put the lock wherever the launch happens to be started from.
    if (m_folder.isEmpty() || QDir::isRelativePath(m_folder)) {
        m_log.error("Cannot take the single-instance lock: \"%{public}s\" is no absolute folder; running anyway", m_folder);
        return std::nullopt;
    }
    if (!QDir().mkpath(m_folder)) {
        m_log.error("Cannot take the single-instance lock: cannot create the folder %{public}s; running anyway", m_folder);
        return std::nullopt;
    }
    const QDeadlineTimer deadline(kHolderStartingMs);
    int staleLocksRemoved = 0;
    while (true) {
        if (m_lock.tryLock(0)) {
            listen();
            return std::nullopt;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            m_log.error("Cannot take the single-instance lock in %{public}s (%{public}s); running anyway", m_folder,
                        m_lock.error() == QLockFile::PermissionError ? "no permission" : "an unknown error");
            return std::nullopt;
        }
        qint64 pid = 0;
        QString host;
        QString application;
        const bool known = m_lock.getLockInfo(&pid, &host, &application) && pid > 0 && pid <= std::numeric_limits<qint32>::max();
        if (known) {
            RunningApplication holder;
            holder.bundleIdentifier = QString::fromLatin1(kBundleIdentifier);
            holder.pid = static_cast<qint32>(pid);
            if (auto other = otherRunningInstance(holder.bundleIdentifier, m_ownPid, {holder}, m_probe))
                return other;
        } else if (!deadline.hasExpired()) {
            // The holder has made the lock and not yet written who it is: it is starting at this
            // very moment, which on a loaded machine takes a while. Looked at again until it says.
            QThread::msleep(kLookAgainMs);
            continue;
        }
        // The holder is gone (or it is this very process from an earlier life, or it died before
        // it said who it was): its lock is stale, and removed unless a live process holds it.
        if (staleLocksRemoved == kMaximumStaleLocks || !m_lock.removeStaleLockFile())
            break;
        ++staleLocksRemoved;
    }
    m_log.error("The single-instance lock in %{public}s is held by no live instance and cannot be cleared; running anyway",
                m_folder);
    return std::nullopt;
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
}

void SingleInstance::listen()
{
    const QString path = socketPath();
    // Holding the lock, any socket left there is a dead instance's, which the listener replaces.
    // A child, so that it follows the object to another thread.
    m_server = std::make_unique<LineBatchServer>(
        LineBatchServer::Limits{.lineBytes = kMaximumMessageBytes, .batchBytes = kMaximumBatchBytes, .unfinishedAfterMs = kUnfinishedAfterMs},
        this);
    QString error;
    if (!m_server->listen(path, &error)) {
        m_log.error("Cannot listen for later launches at %{public}s: %{public}s", path, error);
        m_server.reset();
        return;
    }
    connect(m_server.get(), &LineBatchServer::batchReceived, this, &SingleInstance::takeBatch);
    connect(m_server.get(), &LineBatchServer::peerRefused, this, &SingleInstance::logRefusal);
    connect(m_server.get(), &LineBatchServer::otherUserRefused, this, [this](quint32 uid) {
        m_log.error("A process of another user (uid %{public}u) reached the single-instance socket; refused", uid);
    });
}

void SingleInstance::takeBatch(const QList<QByteArray>& lines)
{
    // A receiver may end this object.
    const QPointer<SingleInstance> alive(this);
    for (const QByteArray& line : lines) {
        Q_EMIT messageReceived(QString::fromUtf8(line));
        if (!alive)
            return;
    }
}

void SingleInstance::logRefusal(LineBatchServer::Refusal reason)
{
    switch (reason) {
    case LineBatchServer::Refusal::lineTooLong:
        m_log.error("A later launch sent a message over %{public}lld bytes; ignored", kMaximumMessageBytes);
        break;
    case LineBatchServer::Refusal::batchTooLong:
        m_log.error("A later launch sent more than %{public}lld bytes; ignored", kMaximumBatchBytes);
        break;
    case LineBatchServer::Refusal::unfinished:
        m_log.error("A later launch did not finish what it handed over; ignored");
        break;
    }
}

SingleInstance::Handover SingleInstance::forward(const QStringList& messages, int timeoutMs)
{
    QList<QByteArray> lines;
    bool refused = false;
    for (const QString& message : messages) {
        QString text = message;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QByteArray line = text.toUtf8();
        if (line.size() + 1 > kMaximumMessageBytes) {
            m_log.error("A message of %{public}lld bytes is longer than the running instance takes (%{public}lld); it is refused",
                        qint64(line.size()), qint64(kMaximumMessageBytes));
            line = kRefusedPrefix + QByteArray::number(line.size());
            refused = true;
        }
        lines.append(line);
    }
    const QString path = socketPath();
    QString error;
    switch (LineBatchClient::send(path, lines, timeoutMs, &error)) {
    case LineBatchClient::Result::acknowledged:
        return refused ? Handover::refused : Handover::delivered;
    case LineBatchClient::Result::unreachable:
        m_log.error("Cannot reach the running instance at %{public}s: %{public}s", path, error);
        return Handover::failed;
    case LineBatchClient::Result::unconfirmed:
        m_log.error("The running instance (lock in %{public}s) did not confirm what this launch handed over: %{public}s", m_folder, error);
        return Handover::failed;
    }
    return Handover::failed;
}

} // namespace quelvar
