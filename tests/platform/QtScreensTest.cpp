#include "monitors/DisplayMonitor.h"
#include "platform/linux/QtScreens.h"
#include "support/TestRegistry.h"

#include <QGuiApplication>
#include <QTest>

using namespace quelvar;

// The real screens come from the Qt platform; the offscreen platform lists a single screen, which
// is no external display.
class QtScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void singleOffscreenScreenIsNoExternalDisplay()
    {
        QtScreens screens;
        QCOMPARE(screens.screenCount(), 1);
        DisplayMonitor monitor(screens);
        QVERIFY(!monitor.hasExternalDisplay());
    }
};

QUELVAR_TEST(QtScreensTest);
#include "QtScreensTest.moc"
