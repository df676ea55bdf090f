/*
 * Exercises SingleInstance inside one process, with made-up signal probes in place of real ones,
 * so the tests choose which pids count as alive. A table feeds process records to the choice of
 * another instance; the other tests call claim(), mostly on a lock named "app" in a temporary
 * folder. An empty result from claim() means the launch goes on running, and a record names the
 * holder it gives way to. Messages then go through forward() to the holder and come out of its
 * messageReceived signal, so the holder must have claimed first and its thread must run an event
 * loop.
 */
#include "app/SingleInstance.h"
#include "support/LogCapture.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace quelvar;

// The data table below keeps this enum in a column, which needs a meta type. The macro belongs
// outside every namespace and takes the type's full name.
Q_DECLARE_METATYPE(quelvar::SingleInstance::Handover)

namespace {

// The defaults describe a live record of this program, so a row spells out only what differs.
RunningApplication app(qint32 pid, const char* bundle = "com.mirtel.app", bool terminated = false)
{
    RunningApplication application;
    application.pid = pid;
    application.bundleIdentifier = QString::fromLatin1(bundle);
    application.isTerminated = terminated;
    return application;
}

// Liveness hangs on the pid a row picks: 20 exists but may not be signalled, 30 is gone, and every
// other pid is alive.
ProcessList::SignalProbe probe(qint32 pid)
{
    switch (pid) {
    case 20:
        return ProcessList::SignalProbe::permissionDenied;
    case 30:
        return ProcessList::SignalProbe::noSuchProcess;
    default:
        return ProcessList::SignalProbe::succeeded;
    }
}

} // namespace

// One running program per user: which record counts as another instance, and the hand-over
// between two instances through the lock and the socket.
class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void otherRunningInstance_data()
    {
        QTest::addColumn<QList<RunningApplication>>("applications");
        QTest::addColumn<std::optional<QString>>("bundle");
        QTest::addColumn<qint32>("expected"); // 0: none
        const std::optional<QString> ours = QStringLiteral("com.mirtel.app");
        // The test passes 10 as its own pid, so that record is passed over and 11 is found.
        QTest::newRow("this process and another") << QList{app(10), app(11)} << ours << 11;
        // A refused signal still proves that the process exists, so 20 counts as running.
        QTest::newRow("another user's") << QList{app(10), app(20)} << ours << 20;
        QTest::newRow("already gone") << QList{app(30)} << ours << 0;
        // The probe would report 11 as alive; only the record's own flag rules it out.
        QTest::newRow("reports itself terminated") << QList{app(11, "com.mirtel.app", true)} << ours << 0;
        QTest::newRow("another program") << QList{app(11, "org.example")} << ours << 0;
        QTest::newRow("no bundle identifier") << QList{app(11)} << std::optional<QString>() << 0;
        // Pid 30 fails the probe. Of the two live ones 12 wins because it stands first in the
        // list, not because of its number.
        QTest::newRow("first live one in order") << QList{app(30), app(12), app(11)} << ours << 12;
    }
    void otherRunningInstance()
    {
        QFETCH(QList<RunningApplication>, applications);
        QFETCH(std::optional<QString>, bundle);
        QFETCH(qint32, expected);
        const std::optional<RunningApplication> other = SingleInstance::otherRunningInstance(bundle, 10, applications, probe);
        QCOMPARE(other ? other->pid : 0, expected);
    }

    // The first takes the lock; a second finds it with the first's pid and hands its messages over,
    // in order, a message too long to take as a refusal in its place; the first's end frees the
    // place for the next.
    void aSecondInstanceHandsOver_data()
    {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<SingleInstance::Handover>("handover");
        const QString toggle = QStringLiteral("open mirtel://toggle");
        const QString reopen = QStringLiteral("reopen");
        QTest::newRow("all taken") << QStringList{toggle, reopen} << QStringList{toggle, reopen} << SingleInstance::Handover::delivered;
        // The prefix has 14 ASCII characters, so the whole message comes to kMaximumMessageBytes -
        // 1 bytes.
        const QString longest = QStringLiteral("open mirtel://") + QString(SingleInstance::kMaximumMessageBytes - 15, u'a');
        QTest::newRow("the longest taken") << QStringList{longest} << QStringList{longest} << SingleInstance::Handover::delivered;
        // One character more makes exactly kMaximumMessageBytes, which is already too long.
        const QString tooLong = longest + u'a';
        // The refusal arrives where the long message would have been, and the message after it
        // still gets through.
        QTest::newRow("one too long") << QStringList{toggle, tooLong, reopen}
                                      << QStringList{toggle, QStringLiteral("refused %1").arg(SingleInstance::kMaximumMessageBytes), reopen}
                                      << SingleInstance::Handover::refused;
    }
    void aSecondInstanceHandsOver()
    {
        QFETCH(QStringList, sent);
        QFETCH(QStringList, received);
        QFETCH(SingleInstance::Handover, handover);
        QTemporaryDir folder;
        // With every pid alive, no instance here can dismiss a lock as left over from a dead
        // holder.
        const auto alive = [](qint32) { return ProcessList::SignalProbe::succeeded; };
        const qint32 pid = static_cast<qint32>(::getpid());
        QThread thread;
        auto first = std::make_unique<SingleInstance>(folder.path(), QStringLiteral("app"), pid, alive);
        QVERIFY(!first->claim());
        QStringList taken;
        // A direct connection appends in the thread that emits the signal. The list is read only
        // after that thread has ended, so it needs no mutex.
        connect(first.get(), &SingleInstance::messageReceived, first.get(), [&taken](const QString& message) { taken.append(message); },
                Qt::DirectConnection);
        // forward() is called from this thread and returns the outcome, so the holder needs an
        // event loop of its own elsewhere to take the messages meanwhile.
        first->moveToThread(&thread);
        thread.start();

        SingleInstance second(folder.path(), QStringLiteral("app"), pid + 1, alive);
        const std::optional<RunningApplication> other = second.claim();
        QVERIFY(other);
        QCOMPARE(other->pid, pid);
        QCOMPARE(second.forward(sent), handover);

        SingleInstance* const raw = first.release();
        // The holder has to be deleted in the thread it lives in, while that thread's event loop
        // still runs. The blocking call returns only when the deletion is done, so quit() cannot
        // overtake it.
        QMetaObject::invokeMethod(raw, [raw] { delete raw; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        QCOMPARE(taken, received);

        // The probe still calls every pid alive, so this claim succeeds only if the first instance
        // gave up its lock when it was deleted.
        SingleInstance third(folder.path(), QStringLiteral("app"), pid + 2, alive);
        QVERIFY(!third.claim());
    }

    // A lock whose holder reads as gone but which cannot be cleared does not keep the launch from
    // running: better two instances than none.
    void aLockThatCannotBeClearedDoesNotStopTheLaunch()
    {
        QTemporaryDir folder;
        const qint32 pid = static_cast<qint32>(::getpid());
        SingleInstance dead(folder.path(), QStringLiteral("app"), pid, [](qint32) { return ProcessList::SignalProbe::succeeded; });
        QVERIFY(!dead.claim());
        // The first instance is still in scope and keeps its lock, while this probe reports its
        // pid as gone. That is the contradiction claim() has to get past.
        SingleInstance next(folder.path(), QStringLiteral("app"), pid + 1, [](qint32) { return ProcessList::SignalProbe::noSuchProcess; });
        // Capturing starts after the first claim, so only what the second one logs is counted.
        test::LogCapture log;
        QVERIFY(!next.claim());
        QCOMPARE(log.texts(QStringLiteral("Launch")).size(), 1);
    }

    // A launch that finds the lock made but not yet written (its holder is starting at this very
    // moment, slowly on a loaded machine) waits for the holder to say who it is, and gives way.
    void aHolderThatIsStillWritingTheLockIsWaitedFor()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        QByteArray record;
        {
            // A real QLockFile supplies the record in its own format. It is made in another folder
            // so that app.lock does not exist yet, and read inside this block because the file
            // goes away with the lock object.
            QLockFile sample(elsewhere.filePath(QStringLiteral("sample.lock")));
            QVERIFY(sample.tryLock(0));
            record = test::readFile(elsewhere.filePath(QStringLiteral("sample.lock")));
        }
        QVERIFY(!record.isEmpty());
        const QByteArray lock = QFile::encodeName(folder.filePath(QStringLiteral("app.lock")));
        // The file is created and then locked but left empty, the state between a holder's making
        // the lock and writing it. O_EXCL makes the step fail if the file is already there.
        const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        // The record appears half a second later, while claim() is already looking at the empty
        // file. Both values are captured by copy, so the thread depends on no local of the test.
        std::thread holder([fd, record] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            [[maybe_unused]] const ssize_t written = ::write(fd, record.constData(), size_t(record.size()));
        });
        const qint32 pid = static_cast<qint32>(::getpid());
        SingleInstance launch(folder.path(), QStringLiteral("app"), pid + 1, [](qint32) { return ProcessList::SignalProbe::succeeded; });
        test::LogCapture log;
        const std::optional<RunningApplication> other = launch.claim();
        // The join comes before the descriptor is closed, or the write could miss it, and before
        // the checks, because a failed check returns and destroying a joinable thread ends the
        // program.
        holder.join();
        ::close(fd);
        QVERIFY2(other, qPrintable(log.texts().join(u'\n')));
        QCOMPARE(other->pid, pid);
    }

    // Without an absolute folder for the lock the launch runs and says so, naming the folder it was
    // given; it never puts a lock where it happened to be started from.
    void aFolderThatIsNoAbsolutePathIsNotUsed_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("none") << QString();
        QTest::newRow("relative") << QStringLiteral("runtime");
    }
    void aFolderThatIsNoAbsolutePathIsNotUsed()
    {
        QFETCH(QString, folder);
        QTemporaryDir working;
        const QString started = QDir::currentPath();
        // An empty current folder makes any file put at a relative path show up in the listing
        // below.
        QVERIFY(QDir::setCurrent(working.path()));
        test::LogCapture log;
        std::optional<RunningApplication> other;
        {
            SingleInstance launch(folder, QStringLiteral("app"), 1, [](qint32) { return ProcessList::SignalProbe::succeeded; });
            other = launch.claim();
        }
        // Hidden and System bring in dot files and sockets as well. The listing and the way back
        // come before the checks on the outcome, because a failed check leaves the test at once.
        const QStringList left = QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        QVERIFY(QDir::setCurrent(started));
        QVERIFY(!other);
        QCOMPARE(log.texts(QStringLiteral("Launch")),
                 QStringList{QStringLiteral("Cannot take the single-instance lock: \"%1\" is no absolute folder; running anyway").arg(folder)});
        QCOMPARE(left, QStringList());
    }

    // A peer that sends an endless line is cut off without a message.
    void anOversizedMessageIsRefused()
    {
        QTemporaryDir folder;
        SingleInstance running(folder.path(), QStringLiteral("app"), 1, [](qint32) { return ProcessList::SignalProbe::succeeded; });
        QVERIFY(!running.claim());
        int received = 0;
        connect(&running, &SingleInstance::messageReceived, this, [&received] { ++received; });
        test::LogCapture log;
        QLocalSocket peer;
        peer.connectToServer(folder.filePath(QStringLiteral("app.socket")));
        QVERIFY(peer.waitForConnected(2000));
        // Ten bytes over the limit and no line end anywhere, so the limit has to stop the reading.
        peer.write(QByteArray(SingleInstance::kMaximumMessageBytes + 10, 'x'));
        // The holder lives in this thread, so it reads only while this wait runs the event loop.
        // Either the disconnection or the log line may be seen first.
        QTRY_VERIFY(peer.state() == QLocalSocket::UnconnectedState || !log.startingWith(QStringLiteral("A later launch sent")).isEmpty());
        QTRY_COMPARE(log.startingWith(QStringLiteral("A later launch sent")).size(), 1);
        QCOMPARE(received, 0);
    }
};

QUELVAR_TEST(SingleInstanceTest);
#include "SingleInstanceTest.moc"
