#include "platform/linux/LineBatchSocket.h"

#include "platform/linux/UniqueFd.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quelvar {

namespace {

constexpr char kAcknowledgement[] = "ok\n";
constexpr qsizetype kAcknowledgementBytes = qsizetype(sizeof(kAcknowledgement) - 1);
// How often a sender looks again for a listener that is not there yet.
constexpr int kConnectRetryMs = 50;
// What one read takes from a connection, so that a peer's bytes wait in the kernel, not here.
constexpr size_t kReadChunkBytes = 16 * 1024;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The address of `path`, absent when it is too long for a local socket.
std::optional<sockaddr_un> localAddress(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

std::optional<uid_t> peerUid(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

// Waits until `fd` is ready for `events` (or has failed, which the next call then reports);
// false once `deadline` has passed.
bool waitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    while (true) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR || deadline.hasExpired())
            return false;
    }
}

} // namespace

// One peer's connection: reads its batch as the bytes come, holding at most one unfinished line
// beyond the lines taken, until the batch ends or the peer is cut off.
class LineBatchServer::Connection final : public QObject {
public:
    enum class State { reading, complete, refused };

    Connection(UniqueFd fd, const Limits& limits, LineBatchServer* server)
        : QObject(server)
        , m_fd(std::move(fd))
        , m_limits(limits)
    {
        m_notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this, server] {
            readAvailable();
            if (m_state != State::reading)
                server->finish(this);
        });
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        m_deadline->setTimerType(Qt::CoarseTimer);
        connect(m_deadline, &QTimer::timeout, this, [this, server] {
            refuse(Refusal::unfinished);
            server->finish(this);
        });
        m_deadline->start(m_limits.unfinishedAfterMs);
    }

    ~Connection() override
    {
        // The notifier must stop watching the descriptor before it is closed.
        delete m_notifier;
    }

    State state() const { return m_state; }
    Refusal refusal() const { return m_refusal; }
    QList<QByteArray> takeLines() { return std::move(m_lines); }

    // Answers a complete batch; a peer that has stopped reading misses the answer, nothing more.
    void acknowledge()
    {
        [[maybe_unused]] const ssize_t written =
            ::send(m_fd.get(), kAcknowledgement, size_t(kAcknowledgementBytes), MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    // Stops reading and lets the peer see the end at once; the object goes on the next turn.
    void close()
    {
        m_notifier->setEnabled(false);
        m_deadline->stop();
        ::shutdown(m_fd.get(), SHUT_RDWR);
        deleteLater();
    }

private:
    void readAvailable()
    {
        char chunk[kReadChunkBytes];
        while (m_state == State::reading) {
            const ssize_t received = ::read(m_fd.get(), chunk, sizeof(chunk));
            if (received > 0) {
                m_pending.append(chunk, qsizetype(received));
                takeCompleteLines();
            } else if (received < 0 && errno == EINTR) {
                continue;
            } else if (received < 0 && errno == EAGAIN) {
                return;
            } else {
                // The peer closed (or broke) the connection before the end of its batch.
                refuse(Refusal::unfinished);
            }
        }
    }

    void takeCompleteLines()
    {
        qsizetype start = 0;
        while (m_state == State::reading) {
            const qsizetype end = m_pending.indexOf('\n', start);
            if (end < 0)
                break;
            const qsizetype lineBytes = end - start + 1;
            m_batchBytes += lineBytes;
            if (lineBytes > m_limits.lineBytes)
                refuse(Refusal::lineTooLong);
            else if (m_batchBytes > m_limits.batchBytes)
                refuse(Refusal::batchTooLong);
            else if (lineBytes == 1)
                m_state = State::complete;
            else
                m_lines.append(m_pending.mid(start, lineBytes - 1));
            start = end + 1;
        }
        if (m_state != State::reading)
            return;
        m_pending.remove(0, start);
        // What is left has no line end yet: once it reaches a limit, its end can only exceed it.
        if (m_pending.size() >= m_limits.lineBytes)
            refuse(Refusal::lineTooLong);
        else if (m_batchBytes + m_pending.size() >= m_limits.batchBytes)
            refuse(Refusal::batchTooLong);
    }

    void refuse(Refusal reason)
    {
        m_state = State::refused;
        m_refusal = reason;
        m_pending.clear();
        m_lines.clear();
    }

    UniqueFd m_fd;
    Limits m_limits;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_deadline = nullptr;
    State m_state = State::reading;
    Refusal m_refusal = Refusal::unfinished;
    QByteArray m_pending;
    QList<QByteArray> m_lines;
    qsizetype m_batchBytes = 0;
};

struct LineBatchServer::Private {
    Limits limits;
    UniqueFd listening;
    QSocketNotifier* notifier = nullptr;
    // The socket file as it was made, so that only this one is removed at the end.
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
};

LineBatchServer::LineBatchServer(Limits limits, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->limits = limits;
}

LineBatchServer::~LineBatchServer()
{
    // The connections and the notifier (children) stop watching their descriptors first.
    qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly));
    struct stat file {};
    if (!d->path.isEmpty() && ::lstat(d->path.constData(), &file) == 0 && file.st_dev == d->device && file.st_ino == d->inode)
        ::unlink(d->path.constData());
}

bool LineBatchServer::listen(const QString& path, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    if (!localAddress(target)) {
        *error = QStringLiteral("the path is too long for a local socket");
        return false;
    }
    // Made in a folder only this user can enter and given the user's access alone before it is
    // renamed into place, so no other user can connect in between; the rename replaces a socket
    // file left by an earlier listener.
    QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.socket-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        *error = systemError();
        return false;
    }
    const QByteArray made = folder + "/s";
    const auto cleanUp = qScopeGuard([&] {
        ::unlink(made.constData());
        ::rmdir(folder.constData());
    });
    const std::optional<sockaddr_un> address = localAddress(made);
    if (!address) {
        *error = QStringLiteral("the path is too long for a local socket");
        return false;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    struct stat file {};
    if (!fd.isValid() || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0
        || ::chmod(made.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd.get(), SOMAXCONN) != 0
        || ::rename(made.constData(), target.constData()) != 0 || ::lstat(target.constData(), &file) != 0) {
        *error = systemError();
        return false;
    }
    d->listening = std::move(fd);
    d->path = target;
    d->device = file.st_dev;
    d->inode = file.st_ino;
    d->notifier = new QSocketNotifier(d->listening.get(), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, &LineBatchServer::acceptConnections);
    return true;
}

void LineBatchServer::acceptConnections()
{
    while (true) {
        UniqueFd fd(::accept4(d->listening.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.isValid()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE) {
                // The waiting peer would wake the loop again at once: look again a little later.
                d->notifier->setEnabled(false);
                QTimer::singleShot(1000, Qt::CoarseTimer, d->notifier, [notifier = d->notifier] { notifier->setEnabled(true); });
            }
            return;
        }
        const std::optional<uid_t> uid = peerUid(fd.get());
        if (uid != ::geteuid()) {
            Q_EMIT otherUserRefused(quint32(uid.value_or(uid_t(-1))));
            continue;
        }
        new Connection(std::move(fd), d->limits, this);
    }
}

void LineBatchServer::finish(Connection* connection)
{
    const bool complete = connection->state() == Connection::State::complete;
    if (complete)
        connection->acknowledge();
    const Refusal refusal = connection->refusal();
    QList<QByteArray> lines = connection->takeLines();
    connection->close();
    // A receiver may end this listener: nothing of it is touched afterwards.
    if (complete)
        Q_EMIT batchReceived(lines);
    else
        Q_EMIT peerRefused(refusal);
}

namespace LineBatchClient {

Result send(const QString& path, const QList<QByteArray>& lines, int timeoutMs, QString* error)
{
    const QDeadlineTimer deadline(timeoutMs);
    const std::optional<sockaddr_un> address = localAddress(QFile::encodeName(path));
    if (!address) {
        *error = QStringLiteral("the path is too long for a local socket");
        return Result::unreachable;
    }
    UniqueFd fd;
    // The listener may have taken its place a moment ago and not listen yet.
    while (true) {
        fd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd.isValid()) {
            *error = systemError();
            return Result::unreachable;
        }
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0)
            break;
        *error = systemError();
        if (deadline.hasExpired())
            return Result::unreachable;
        const qint64 left = deadline.remainingTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(left >= 0 && left < kConnectRetryMs ? left : kConnectRetryMs));
    }
    if (const std::optional<uid_t> uid = peerUid(fd.get()); uid != ::geteuid()) {
        *error = QStringLiteral("the socket belongs to another user");
        return Result::unreachable;
    }

    QByteArray batch;
    for (const QByteArray& line : lines)
        batch += line + '\n';
    batch += '\n';
    for (qsizetype sent = 0; sent < batch.size();) {
        const ssize_t written = ::send(fd.get(), batch.constData() + sent, size_t(batch.size() - sent), MSG_NOSIGNAL);
        if (written >= 0) {
            sent += written;
        } else if (errno == EAGAIN) {
            if (!waitFor(fd.get(), POLLOUT, deadline)) {
                *error = QStringLiteral("no room to send before the deadline");
                return Result::unconfirmed;
            }
        } else if (errno != EINTR) {
            *error = systemError();
            return Result::unconfirmed;
        }
    }

    char reply[kAcknowledgementBytes];
    for (qsizetype received = 0; received < kAcknowledgementBytes;) {
        const ssize_t read = ::read(fd.get(), reply + received, size_t(kAcknowledgementBytes - received));
        if (read > 0) {
            received += read;
        } else if (read == 0) {
            *error = QStringLiteral("the connection closed without an answer");
            return Result::unconfirmed;
        } else if (errno == EAGAIN) {
            if (!waitFor(fd.get(), POLLIN, deadline)) {
                *error = QStringLiteral("no answer before the deadline");
                return Result::unconfirmed;
            }
        } else if (errno != EINTR) {
            *error = systemError();
            return Result::unconfirmed;
        }
    }
    if (std::memcmp(reply, kAcknowledgement, size_t(kAcknowledgementBytes)) != 0) {
        *error = QStringLiteral("an answer that is not a confirmation");
        return Result::unconfirmed;
    }
    return Result::acknowledged;
}

} // namespace LineBatchClient

} // namespace quelvar
