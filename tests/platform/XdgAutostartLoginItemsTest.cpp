/*
 * Exercises the login item as a desktop entry below a temporary folder, so the real configuration
 * is not touched. Registering writes the entry, unregistering removes it, and isRegistered judges
 * the file's content as well as its presence. Both changing calls return an empty optional on
 * success and an error text on failure. The later tests put obstacles in the way, a file in the
 * folder's place, a pipe and a full disk, and check that an error comes back and the item does not
 * count as registered.
 */
#include "platform/linux/XdgAutostartLoginItems.h"
#include "support/FullDisk.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace quelvar;
using namespace quelvar::test;

// The login item as an entry in a temporary configuration folder's autostart folder.
class XdgAutostartLoginItemsTest : public QObject {
    Q_OBJECT

private:
    // The executable's path contains a space on purpose, so the written Exec line is right only if
    // the path is quoted.
    static XdgAutostartLoginItems itemsIn(const QTemporaryDir& home)
    {
        return XdgAutostartLoginItems(home.path(), QStringLiteral("com.mirtel.app"), QStringLiteral("Quelvar"),
                                      QStringLiteral("/opt/My Apps/quelvar"));
    }

private Q_SLOTS:
    void registersAndUnregistersAnEntry()
    {
        QTemporaryDir home;
        XdgAutostartLoginItems items = itemsIn(home);
        QCOMPARE(items.entryPath(), home.path() + QStringLiteral("/autostart/com.mirtel.app.desktop"));
        QVERIFY(!items.isRegistered());

        QCOMPARE(items.registerItem(), std::nullopt);
        QVERIFY(items.isRegistered());
        const QByteArray entry = readFile(items.entryPath());
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
        QVERIFY(entry.contains("\nExec=\"/opt/My Apps/quelvar\"\n"));

        QCOMPARE(items.unregisterItem(), std::nullopt);
        QVERIFY(!QFile::exists(items.entryPath()));
        QVERIFY(!items.isRegistered());
        // Nothing to remove is no failure.
        QCOMPARE(items.unregisterItem(), std::nullopt);
    }

    // The user can switch an entry off in the desktop's settings without removing it; registering
    // again switches it back on.
    void readsAnEntrySwitchedOffAsNotRegistered_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("registered");
        QTest::newRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nExec=quelvar\n") << true;
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=quelvar\nHidden=true\n") << false;
        // No Hidden key here: the GNOME key set to false is enough by itself to switch the entry
        // off.
        QTest::newRow("GNOME switch off") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n") << false;
        QTest::newRow("GNOME switch on") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n") << true;
        // Hidden=true stands below [Desktop Action x], and keys of another group say nothing about
        // the entry itself, so it still counts as registered.
        QTest::newRow("hidden in another group") << QByteArray("[Desktop Entry]\nExec=q\n[Desktop Action x]\nHidden=true\n") << true;
    }
    void readsAnEntrySwitchedOffAsNotRegistered()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, registered);
        QTemporaryDir home;
        XdgAutostartLoginItems items = itemsIn(home);
        writeFile(items.entryPath(), entry);
        QCOMPARE(items.isRegistered(), registered);
        // Run for entries that are on as well as off: registering must succeed on top of an
        // existing file and leave nothing in it that still switches it off.
        QCOMPARE(items.registerItem(), std::nullopt);
        QVERIFY(items.isRegistered());
    }

    void quotesTheExecutable_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/quelvar") << QStringLiteral("\"/usr/bin/quelvar\"");
        // Two layers of escaping apply. Quoting the argument puts one backslash before the quote
        // and the dollar sign, and escaping the entry's string value doubles that backslash, so
        // the file holds two before each.
        QTest::newRow("quote and dollar") << QStringLiteral("/a\"b$c") << QStringLiteral("\"/a\\\\\"b\\\\$c\"");
        // The same two layers turn one backslash into two and then into four.
        QTest::newRow("backslash") << QStringLiteral("/a\\b") << QStringLiteral("\"/a\\\\\\\\b\"");
        // A percent sign starts a field code such as %u in an Exec line, so a literal one is
        // doubled.
        QTest::newRow("field code") << QStringLiteral("/100%u") << QStringLiteral("\"/100%%u\"");
    }
    void quotesTheExecutable()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostartLoginItems::execValue(path), exec);
    }

    void reportsAFolderThatCannotBeWritten()
    {
        QTemporaryDir home;
        // A file where the autostart folder should be.
        writeFile(home.path() + QStringLiteral("/autostart"), "not a folder");
        XdgAutostartLoginItems items = itemsIn(home);
        const std::optional<QString> error = items.registerItem();
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
        QVERIFY(!items.isRegistered());
    }

    // Something other than a file in the entry's place is no entry, and reading it does not block.
    void readsWhatIsNoFileAsNotRegistered()
    {
        QTemporaryDir home;
        XdgAutostartLoginItems items = itemsIn(home);
        QVERIFY(QDir().mkpath(home.path() + QStringLiteral("/autostart")));
        // Opening a pipe for reading normally waits until someone opens it for writing. Nobody
        // does here, so a plain open in isRegistered would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(items.entryPath()).constData(), 0600), 0);
        QVERIFY(!items.isRegistered());
        // The optional holds an error: registering does not report success while a pipe sits in
        // the entry's place.
        QVERIFY(items.registerItem());
    }

    // On a full disk the entry in place stays whole, here one the user switched off.
    void keepsTheEntryWhenTheNewOneDoesNotFit()
    {
        QTemporaryDir home;
        const QString path = itemsIn(home).entryPath();
        const QByteArray switchedOff = "[Desktop Entry]\nType=Application\nName=Quelvar\nExec=quelvar\nHidden=true\n";
        writeFile(path, switchedOff);
        // The same item as itemsIn makes, but with a file writer that runs into a full disk while
        // the new entry is written.
        XdgAutostartLoginItems items(home.path(), QStringLiteral("com.mirtel.app"), QStringLiteral("Quelvar"),
                                     QStringLiteral("/opt/My Apps/quelvar"), AtomicFileWriter(fullDiskAfter(20)));

        const std::optional<QString> error = items.registerItem();
        QVERIFY(error);
        // The message ends with the system's own text for ENOSPC, so the cause reaches whoever is
        // shown the error.
        QVERIFY2(error->endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(*error));
        QCOMPARE(readFile(path), switchedOff);
        QVERIFY(!items.isRegistered());
        // One file means the failed write left no partial file beside the entry. Hidden files are
        // listed too, since a temporary file's name may start with a dot.
        QCOMPARE(QDir(home.path() + QStringLiteral("/autostart")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
};

QUELVAR_TEST(XdgAutostartLoginItemsTest);
#include "XdgAutostartLoginItemsTest.moc"
