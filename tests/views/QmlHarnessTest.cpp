#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"

#include <QTest>

using quelvar::test::QmlHarness;

// The harness the view tests load their views with.
class QmlHarnessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A view may be an item, which the harness puts into a window of its own, or a window itself,
    // whose content item the window owns: either ends with its harness, each object once.
    void aViewEndsWithItsHarness_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::newRow("item") << QByteArray("import QtQuick\nItem { objectName: \"view\" }\n");
        QTest::newRow("window") << QByteArray("import QtQuick\nWindow { Item { objectName: \"view\" } }\n");
    }
    void aViewEndsWithItsHarness()
    {
        QFETCH(QByteArray, qml);
        QPointer<QQuickWindow> window;
        {
            QmlHarness harness;
            QVERIFY2(harness.loadSource(qml), qPrintable(harness.errors().join(u'\n')));
            QVERIFY(harness.find(QStringLiteral("view")) || harness.root()->objectName() == QLatin1String("view"));
            window = harness.window();
        }
        QVERIFY(window.isNull());
    }
};

QUELVAR_TEST(QmlHarnessTest);
#include "QmlHarnessTest.moc"
