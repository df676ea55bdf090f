/*
 * Runs the file reveal against a mock file manager on a private bus, with a simulated URL opener
 * standing by for the fallback. With the service present, the file's URI must arrive in a
 * ShowItems call and the opener must stay unused; without it, the opener must receive the parent
 * folder.
 */
#include "platform/linux/FileManagerReveal.h"
#include "platform/sim/SimUrlOpener.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"

#include <QDBusArgument>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
} // namespace

// Showing a file through the file manager on a private bus, and the folder when none answers.
class FileManagerRevealTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void asksTheFileManagerToShowTheFile()
    {
        DBusMockBus bus;
        QVERIFY(bus.isValid());
        QVERIFY(bus.startObject(kService, kPath, kService));
        // The signature "ass" reads as an array of strings followed by a single string, so the
        // URIs are the first argument.
        QCOMPARE(bus.mock(kService, kPath, QStringLiteral("AddMethod"), {QString(), QStringLiteral("ShowItems"), QStringLiteral("ass"), QString(), QString()}).type(),
                 QDBusMessage::ReplyMessage);
        SimUrlOpener opener;
        FileManagerReveal reveal(bus.connection(), opener);
        reveal.reveal(QStringLiteral("/home/user/Desktop/report 1.txt"));

        QStringList shown;
        QVERIFY(waitUntil([&] {
            // Each poll reads the whole call list again, so starting afresh keeps a call from
            // being counted twice.
            shown.clear();
            for (const QVariantList& arguments : bus.methodCalls(kService, kPath, QStringLiteral("ShowItems"))) {
                const QVariant uris = arguments.value(0);
                // An array nested in a variant can arrive still marshalled as a QDBusArgument,
                // which toStringList would not unpack.
                shown.append(uris.canConvert<QDBusArgument>() ? qdbus_cast<QStringList>(uris.value<QDBusArgument>()) : uris.toStringList());
            }
            return !shown.isEmpty();
        }));
        // The path becomes a file URI, with the space in "report 1.txt" encoded as %20.
        QCOMPARE(shown, QStringList{QStringLiteral("file:///home/user/Desktop/report%201.txt")});
        // Events already queued run first, so a fallback waiting among them would show up in the
        // next check.
        drainPostedEvents();
        QVERIFY(opener.opened().isEmpty());
    }

    void opensTheFolderWithoutAFileManager()
    {
        DBusMockBus bus;
        QVERIFY(bus.isValid());
        SimUrlOpener opener;
        FileManagerReveal reveal(bus.connection(), opener);
        reveal.reveal(QStringLiteral("/home/user/Desktop/report.txt"));
        QVERIFY(waitUntil([&] { return !opener.opened().isEmpty(); }));
        // Only the file name is dropped: "/home/user/Desktop/report.txt" leads to
        // "/home/user/Desktop".
        QCOMPARE(opener.opened(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/user/Desktop"))});
    }
};

QUELVAR_TEST(FileManagerRevealTest);
#include "FileManagerRevealTest.moc"
