#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace quelvar {

// A local stream socket (AF_UNIX) through which processes of this user hand a batch of lines to
// this one. On the wire each line ends with "\n", an empty line ends the batch, and the listener
// answers "ok\n" once it holds the whole batch, then closes the connection. Only this user's
// processes get in: the socket file is made in a private folder, limited to the user and renamed
// into place, and a peer of another user is refused by its credentials as well.
//
// The listener never blocks: every descriptor is non-blocking and close-on-exec, each connection
// is read as its bytes come, and one that sends too much or does not finish in time is cut off,
// so a peer can neither stall the event loop nor make the listener hold more than the limits.
class LineBatchServer final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        // The longest line taken, its "\n" included.
        qsizetype lineBytes = 0;
        // The most a whole batch may hold, line ends included.
        qsizetype batchBytes = 0;
        // How long a peer may take from connecting to the end of its batch.
        int unfinishedAfterMs = 0;
    };

    enum class Refusal {
        // A line longer than the limit; the batch is dropped.
        lineTooLong,
        // More than a batch may hold; the batch is dropped.
        batchTooLong,
        // The peer went away or ran out of time before the end of its batch; the batch is dropped.
        unfinished,
    };
    Q_ENUM(Refusal)

    explicit LineBatchServer(Limits limits, QObject* parent = nullptr);
    ~LineBatchServer() override;

    // Listens at `path` on this thread's event loop, replacing whatever socket file is there (the
    // caller makes sure that no live listener owns it). False with `error` set when it cannot.
    bool listen(const QString& path, QString* error);

Q_SIGNALS:
    // One whole batch, in order, the lines without their ends; the peer has had its "ok".
    void batchReceived(const QList<QByteArray>& lines);
    // A peer was cut off without its batch being taken.
    void peerRefused(LineBatchServer::Refusal reason);
    // A process of another user reached the socket and was turned away.
    void otherUserRefused(quint32 uid);

private:
    class Connection;
    void acceptConnections();
    void finish(Connection* connection);

    struct Private;
    std::unique_ptr<Private> d;
};

// The sending side of LineBatchServer.
namespace LineBatchClient {

enum class Result {
    // The listener took the whole batch.
    acknowledged,
    // No listener of this user could be reached in time.
    unreachable,
    // A listener was reached but did not confirm the batch in time.
    unconfirmed,
};

// Connects to `path`, retrying while nothing listens there yet, sends `lines` (none may hold a
// "\n") as one batch and waits for the acknowledgement, all within `timeoutMs`. Blocks the calling
// thread. `error` says what went wrong when the result is not `acknowledged`.
Result send(const QString& path, const QList<QByteArray>& lines, int timeoutMs, QString* error);

} // namespace LineBatchClient

} // namespace quelvar
