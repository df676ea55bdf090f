#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace quelvar {

namespace {

constexpr char kBundleIdentifier[] = "com.mirtel.app";
constexpr char kAcknowledgement[] = "ok\n";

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
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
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
    QDir().mkpath(m_folder);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_lock.tryLock(0)) {
            listen();
            return std::nullopt;
        }
        if (m_lock.error() != QLockFile::LockFailedError) {
            m_log.error("Cannot take the single-instance lock in %{public}s; running anyway", m_folder);
            return std::nullopt;
        }
        qint64 pid = 0;
        QString host;
        QString application;
        if (m_lock.getLockInfo(&pid, &host, &application) && pid > 0 && pid <= std::numeric_limits<qint32>::max()) {
            RunningApplication holder;
            holder.bundleIdentifier = QString::fromLatin1(kBundleIdentifier);
            holder.pid = static_cast<qint32>(pid);
            if (auto other = otherRunningInstance(holder.bundleIdentifier, m_ownPid, {holder}, m_probe))
                return other;
        } else if (attempt == 0) {
            // The holder is still writing its record: give it a moment, then look again.
            QThread::msleep(50);
            continue;
        }
        // The holder is gone (or it is this very process from an earlier life): its lock is stale.
        m_lock.removeStaleLockFile();
    }
    m_log.error("The single-instance lock in %{public}s is held by no live instance and cannot be cleared; running anyway",
                m_folder);
    return std::nullopt;
}

void SingleInstance::listen()
{
    const QString path = QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
    // Holding the lock, any socket left there is a dead instance's.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    // A child, so that it follows the object to another thread.
    m_server->setParent(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_log.error("Cannot listen for later launches at %{public}s: %{public}s", path, m_server->errorString());
        m_server.reset();
        return;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* const socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine(kMaximumMessageBytes + 1);
                if (!line.endsWith('\n')) {
                    m_log.error("A later launch sent a message over %{public}lld bytes; ignored", kMaximumMessageBytes);
                    socket->abort();
                    return;
                }
                const QString message = QString::fromUtf8(line.chopped(1));
                if (message.isEmpty()) {
                    // The end of the batch.
                    socket->write(kAcknowledgement);
                    socket->disconnectFromServer();
                    return;
                }
                Q_EMIT messageReceived(message);
            }
            if (socket->bytesAvailable() > kMaximumMessageBytes) {
                m_log.error("A later launch sent a message over %{public}lld bytes; ignored", kMaximumMessageBytes);
                socket->abort();
            }
        });
    }
}

SingleInstance::Handover SingleInstance::forward(const QStringList& messages, int timeoutMs)
{
    const QString path = QDir(m_folder).filePath(m_name + QStringLiteral(".socket"));
    QElapsedTimer timer;
    timer.start();
    QLocalSocket socket;
    // The running instance may have taken the lock a moment ago and not listen yet.
    while (true) {
        socket.connectToServer(path);
        if (socket.waitForConnected(std::max(1, timeoutMs - static_cast<int>(timer.elapsed()))))
            break;
        if (timer.elapsed() >= timeoutMs) {
            m_log.error("Cannot reach the running instance at %{public}s: %{public}s", path, socket.errorString());
            return Handover::failed;
        }
        QThread::msleep(50);
    }
    QByteArray batch;
    bool refused = false;
    for (const QString& message : messages) {
        QString text = message;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QByteArray line = text.toUtf8() + '\n';
        if (line.size() > kMaximumMessageBytes) {
            m_log.error("A message of %{public}lld bytes is longer than the running instance takes (%{public}lld); it is refused",
                        qint64(line.size() - 1), qint64(kMaximumMessageBytes));
            line = kRefusedPrefix + QByteArray::number(line.size() - 1) + '\n';
            refused = true;
        }
        batch += line;
    }
    batch += '\n';
    socket.write(batch);
    while (!socket.canReadLine()) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left)) {
            m_log.error("The running instance did not confirm what this launch handed over");
            return Handover::failed;
        }
    }
    if (socket.readLine() != kAcknowledgement)
        return Handover::failed;
    return refused ? Handover::refused : Handover::delivered;
}

} // namespace quelvar
