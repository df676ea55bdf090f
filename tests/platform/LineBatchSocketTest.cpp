#include "platform/linux/LineBatchSocket.h"
#include "platform/linux/UniqueFd.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <optional>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace quelvar;

Q_DECLARE_METATYPE(std::optional<quelvar::LineBatchServer::Refusal>)
Q_DECLARE_METATYPE(quelvar::LineBatchClient::Result)

namespace {

constexpr int kTimeoutMs = 20'000;
// Small limits, so that a test reaches them with a few bytes.
constexpr LineBatchServer::Limits kLimits{.lineBytes = 8, .batchBytes = 16, .unfinishedAfterMs = kTimeoutMs};

sockaddr_un addressOf(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    return address;
}

UniqueFd connectTo(const QString& path)
{
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_un address = addressOf(path);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return {};
    return fd;
}

// Bytes this end wrote that the other end has not read yet.
int unread(int fd)
{
    int bytes = 0;
    ::ioctl(fd, SIOCOUTQ, &bytes);
    return bytes;
}

// Writes `bytes` `chunk` at a time, each taken by the listener (on this thread's loop) before the
// next, so it sees the batch in exactly these pieces. Stops where the listener hangs up.
void writeInPieces(int fd, const QByteArray& bytes, qsizetype chunk)
{
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const size_t size = size_t(std::min(chunk, bytes.size() - at));
        if (::send(fd, bytes.constData() + at, size, MSG_NOSIGNAL) != ssize_t(size))
            return;
        QTRY_VERIFY_WITH_TIMEOUT(unread(fd) == 0, kTimeoutMs);
    }
}

// What the listener answers before it closes the connection, running this thread's loop meanwhile.
QByteArray answerOf(int fd)
{
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kTimeoutMs) {
        char buffer[64];
        const ssize_t received = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (received == 0 || (received < 0 && errno != EAGAIN))
            return answer;
        if (received > 0)
            answer.append(buffer, qsizetype(received));
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return answer + "<no end>";
}

} // namespace

// The local socket through which one process hands a batch of lines to another of the same user.
class LineBatchSocketTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A batch is taken whole, however the peer's writes cut it, and only within the limits; the
    // peer has "ok" for a batch taken and the connection's end otherwise.
    void aBatchIsTakenWholeWithinItsLimits_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<qsizetype>("chunk");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<std::optional<LineBatchServer::Refusal>>("refusal");
        const QByteArray batch = "open a\nreopen\n\n";
        const QList<QByteArray> lines{"open a", "reopen"};
        const std::optional<LineBatchServer::Refusal> taken;
        QTest::newRow("in one write") << batch << batch.size() << lines << taken;
        QTest::newRow("byte by byte") << batch << qsizetype(1) << lines << taken;
        QTest::newRow("cut inside the line ends") << batch << qsizetype(7) << lines << taken;
        QTest::newRow("the longest line, byte by byte") << QByteArray("1234567\n\n") << qsizetype(1) << QList<QByteArray>{"1234567"} << taken;
        QTest::newRow("a line too long, byte by byte")
            << QByteArray("12345678\n\n") << qsizetype(1) << QList<QByteArray>{} << std::optional(LineBatchServer::Refusal::lineTooLong);
        QTest::newRow("a batch at its limit") << QByteArray("1234567\n123456\n\n") << qsizetype(4) << QList<QByteArray>{"1234567", "123456"}
                                              << taken;
        QTest::newRow("a batch too long, line by line")
            << QByteArray("123\n123\n123\n123\n\n") << qsizetype(4) << QList<QByteArray>{} << std::optional(LineBatchServer::Refusal::batchTooLong);
    }
    void aBatchIsTakenWholeWithinItsLimits()
    {
        QFETCH(QByteArray, wire);
        QFETCH(qsizetype, chunk);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(std::optional<LineBatchServer::Refusal>, refusal);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("s"));
        LineBatchServer server(kLimits);
        QString error;
        QVERIFY2(server.listen(path, &error), qPrintable(error));
        QSignalSpy batches(&server, &LineBatchServer::batchReceived);
        QSignalSpy refusals(&server, &LineBatchServer::peerRefused);

        const UniqueFd peer = connectTo(path);
        QVERIFY(peer.isValid());
        writeInPieces(peer.get(), wire, chunk);
        QCOMPARE(answerOf(peer.get()), refusal ? QByteArray() : QByteArray("ok\n"));
        if (refusal) {
            QTRY_COMPARE_WITH_TIMEOUT(refusals.size(), 1, kTimeoutMs);
            QCOMPARE(refusals.at(0).at(0).value<LineBatchServer::Refusal>(), *refusal);
            QCOMPARE(batches.size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(batches.size(), 1, kTimeoutMs);
            QCOMPARE(batches.at(0).at(0).value<QList<QByteArray>>(), lines);
            QCOMPARE(refusals.size(), 0);
        }
    }

    // A peer that leaves or stalls before the end of its batch hands nothing over and holds up
    // no one: the next peer is served.
    void anUnfinishedBatchIsDropped_data()
    {
        QTest::addColumn<bool>("leaves");
        QTest::newRow("the peer goes away") << true;
        QTest::newRow("the peer stalls") << false;
    }
    void anUnfinishedBatchIsDropped()
    {
        QFETCH(bool, leaves);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("s"));
        LineBatchServer::Limits limits = kLimits;
        limits.unfinishedAfterMs = 200;
        LineBatchServer server(limits);
        QString error;
        QVERIFY2(server.listen(path, &error), qPrintable(error));
        QSignalSpy batches(&server, &LineBatchServer::batchReceived);
        QSignalSpy refusals(&server, &LineBatchServer::peerRefused);

        UniqueFd unfinished = connectTo(path);
        QVERIFY(unfinished.isValid());
        writeInPieces(unfinished.get(), "open a\n", 7);
        if (leaves)
            unfinished.reset();
        else
            QCOMPARE(answerOf(unfinished.get()), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(refusals.size(), 1, kTimeoutMs);
        QCOMPARE(refusals.at(0).at(0).value<LineBatchServer::Refusal>(), LineBatchServer::Refusal::unfinished);

        const UniqueFd next = connectTo(path);
        writeInPieces(next.get(), "reopen\n\n", 8);
        QCOMPARE(answerOf(next.get()), QByteArray("ok\n"));
        QTRY_COMPARE_WITH_TIMEOUT(batches.size(), 1, kTimeoutMs);
        QCOMPARE(batches.at(0).at(0).value<QList<QByteArray>>(), QList<QByteArray>{"reopen"});
    }

    // The socket replaces a dead listener's file, is the user's alone, leaves nothing else in the
    // folder, and goes with its listener, unless another listener has replaced it since.
    void theSocketFileIsTheUsersAlone()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("s"));
        {
            UniqueFd dead(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            const sockaddr_un address = addressOf(path);
            QCOMPARE(::bind(dead.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        }
        auto first = std::make_unique<LineBatchServer>(kLimits);
        QString error;
        QVERIFY2(first->listen(path, &error), qPrintable(error));
        struct stat file {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &file), 0);
        QVERIFY(S_ISSOCK(file.st_mode));
        QCOMPARE(file.st_mode & 0777, mode_t(0600));
        const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        QCOMPARE(QDir(folder.path()).entryList(everything), QStringList{QStringLiteral("s")});

        LineBatchServer second(kLimits);
        QVERIFY2(second.listen(path, &error), qPrintable(error));
        first.reset();
        const UniqueFd peer = connectTo(path);
        QVERIFY(peer.isValid());
        writeInPieces(peer.get(), "reopen\n\n", 8);
        QCOMPARE(answerOf(peer.get()), QByteArray("ok\n"));
    }

    // The sender gives up at its deadline, whether nothing listens or the listener never answers.
    void theSenderKeepsItsDeadline_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<LineBatchClient::Result>("result");
        QTest::newRow("nothing listens") << false << LineBatchClient::Result::unreachable;
        QTest::newRow("no answer") << true << LineBatchClient::Result::unconfirmed;
    }
    void theSenderKeepsItsDeadline()
    {
        QFETCH(bool, listening);
        QFETCH(LineBatchClient::Result, result);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("s"));
        // A socket that takes connections into its backlog and never reads them.
        UniqueFd mute(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (listening) {
            const sockaddr_un address = addressOf(path);
            QCOMPARE(::bind(mute.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
            QCOMPARE(::listen(mute.get(), 1), 0);
        }
        QElapsedTimer timer;
        timer.start();
        QString error;
        QCOMPARE(LineBatchClient::send(path, {"reopen"}, 300, &error), result);
        QVERIFY(!error.isEmpty());
        QVERIFY2(timer.elapsed() >= 300 && timer.elapsed() < kTimeoutMs, qPrintable(QString::number(timer.elapsed())));
    }
};

QUELVAR_TEST(LineBatchSocketTest);
#include "LineBatchSocketTest.moc"
