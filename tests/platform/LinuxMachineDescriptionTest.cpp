/*
 * Writes small sets of Linux system files below a temporary folder and checks the facts that
 * LinuxMachineDescription draws from them. The data rows pair the files present with the full,
 * ordered list of labels and values expected, so they fix both the sources and the fallbacks. A
 * last test reads the running machine instead, where only part of the result can be known in
 * advance.
 */
#include "platform/linux/LinuxMachineDescription.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

using Files = QList<std::pair<QString, QByteArray>>;
using Facts = QList<std::pair<QString, QString>>;
// The aliases are needed here: the comma inside the pair's template arguments would split the
// macro's argument in two.
Q_DECLARE_METATYPE(Files)
Q_DECLARE_METATYPE(Facts)

// The machine described from the files Linux offers, below a folder that stands for the root.
class LinuxMachineDescriptionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void describesTheMachine_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<Facts>("facts");
        // Both files end in a line break, which must be trimmed before they are joined: "Linux\n"
        // and "6.1.0-13-amd64\n" give "Linux 6.1.0-13-amd64".
        const std::pair<QString, QByteArray> kernelType{QStringLiteral("proc/sys/kernel/ostype"), "Linux\n"};
        const std::pair<QString, QByteArray> kernelRelease{QStringLiteral("proc/sys/kernel/osrelease"), "6.1.0-13-amd64\n"};
        const QString debian = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
        const QString kernel = QStringLiteral("Linux 6.1.0-13-amd64");
        // PRETTY_NAME wins over NAME, and the version "Not Specified" counts as no value, so the
        // model ends after the product name.
        QTest::newRow("PC")
            << Files{{QStringLiteral("etc/os-release"), "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"},
                     kernelType, kernelRelease,
                     {QStringLiteral("sys/class/dmi/id/sys_vendor"), "Dell Inc.\n"},
                     {QStringLiteral("sys/class/dmi/id/product_name"), "Latitude 7440\n"},
                     {QStringLiteral("sys/class/dmi/id/product_version"), "Not Specified\n"}}
            << Facts{{QStringLiteral("Distribution"), debian}, {QStringLiteral("Kernel"), kernel},
                     {QStringLiteral("Model"), QStringLiteral("Dell Inc. Latitude 7440")}};
        // With no etc/os-release the copy below usr/lib is read, and without PRETTY_NAME the name
        // and version are joined, whichever quotes enclose them. With no ostype file the kernel is
        // the bare release.
        QTest::newRow("name in the version, system folder's os-release")
            << Files{{QStringLiteral("usr/lib/os-release"), "NAME='Fedora Linux'\nVERSION=\"39 (Workstation Edition)\"\n"},
                     kernelRelease,
                     {QStringLiteral("sys/class/dmi/id/sys_vendor"), "LENOVO\n"},
                     {QStringLiteral("sys/class/dmi/id/product_name"), "21HM0029GE\n"},
                     {QStringLiteral("sys/class/dmi/id/product_version"), "ThinkPad X1 Carbon Gen 11\n"}}
            << Facts{{QStringLiteral("Distribution"), QStringLiteral("Fedora Linux 39 (Workstation Edition)")},
                     {QStringLiteral("Kernel"), QStringLiteral("6.1.0-13-amd64")},
                     {QStringLiteral("Model"), QStringLiteral("LENOVO 21HM0029GE ThinkPad X1 Carbon Gen 11")}};
        // The text has 30 characters; the explicit length of 31 keeps the final NUL in the file,
        // and the expected model is without it. Facts with no file behind them read "?".
        QTest::newRow("board")
            << Files{{QStringLiteral("proc/device-tree/model"), QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31)}}
            << Facts{{QStringLiteral("Distribution"), QStringLiteral("?")}, {QStringLiteral("Kernel"), QStringLiteral("?")},
                     {QStringLiteral("Model"), QStringLiteral("Raspberry Pi 4 Model B Rev 1.4")}};
        // Filler texts and a blank version leave nothing to join, so the model is "?" just as if
        // the files were absent.
        QTest::newRow("placeholders only")
            << Files{{QStringLiteral("sys/class/dmi/id/sys_vendor"), "System manufacturer\n"},
                     {QStringLiteral("sys/class/dmi/id/product_name"), "To be filled by O.E.M.\n"},
                     {QStringLiteral("sys/class/dmi/id/product_version"), " \n"}}
            << Facts{{QStringLiteral("Distribution"), QStringLiteral("?")}, {QStringLiteral("Kernel"), QStringLiteral("?")},
                     {QStringLiteral("Model"), QStringLiteral("?")}};
    }
    void describesTheMachine()
    {
        QFETCH(Files, files);
        QFETCH(Facts, facts);
        // Each row gets a fresh folder, so a file the row leaves out is truly absent. The rows'
        // paths must stay relative, since filePath() refuses absolute ones.
        QTemporaryDir root;
        for (const auto& [path, contents] : files)
            writeFile(root.filePath(path), contents);
        QCOMPARE(LinuxMachineDescription(root.path()).facts(), facts);
    }

    // This machine: at least its distribution and its kernel.
    void describesThisMachine()
    {
        const Facts facts = LinuxMachineDescription().facts();
        QCOMPARE(facts.size(), 3);
        // The "Linux " prefix shows that the kernel type was found as well as the release. The
        // model is not checked, as a machine may offer none.
        QVERIFY2(facts.value(0).second != u'?' && facts.value(1).second.startsWith(QStringLiteral("Linux ")),
                 qPrintable(facts.value(0).second + u' ' + facts.value(1).second));
    }
};

QUELVAR_TEST(LinuxMachineDescriptionTest);
#include "LinuxMachineDescriptionTest.moc"
