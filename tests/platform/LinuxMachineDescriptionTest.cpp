#include "platform/linux/LinuxMachineDescription.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QTemporaryDir>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

Q_DECLARE_METATYPE(std::optional<QString>)

class LinuxMachineDescriptionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheModel_data()
    {
        QTest::addColumn<QByteArray>("dmi");
        QTest::addColumn<QByteArray>("deviceTree");
        QTest::addColumn<std::optional<QString>>("model");
        QTest::newRow("firmware table") << QByteArray("ThinkPad X1 Carbon Gen 11\n") << QByteArray("board\0", 6)
                                        << std::optional<QString>(QStringLiteral("ThinkPad X1 Carbon Gen 11"));
        QTest::newRow("device tree") << QByteArray() << QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31)
                                     << std::optional<QString>(QStringLiteral("Raspberry Pi 4 Model B Rev 1.4"));
        QTest::newRow("blank firmware entry") << QByteArray(" \n") << QByteArray() << std::optional<QString>();
    }
    void readsTheModel()
    {
        QFETCH(QByteArray, dmi);
        QFETCH(QByteArray, deviceTree);
        QFETCH(std::optional<QString>, model);
        QTemporaryDir root;
        if (!dmi.isEmpty())
            writeFile(root.filePath(QStringLiteral("sys/devices/virtual/dmi/id/product_name")), dmi);
        if (!deviceTree.isEmpty())
            writeFile(root.filePath(QStringLiteral("proc/device-tree/model")), deviceTree);
        QCOMPARE(LinuxMachineDescription(root.path()).hardwareModel(), model);
    }

    void namesTheSystem()
    {
        QVERIFY(!LinuxMachineDescription().operatingSystemVersion().isEmpty());
    }
};

QUELVAR_TEST(LinuxMachineDescriptionTest);
#include "LinuxMachineDescriptionTest.moc"
