#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "ui/SystemTrayStatusItemHost.h"

#include <QMenu>
#include <QTest>

using namespace quelvar;

// The desktop's tray where there is none (the offscreen platform): the program goes on.
class SystemTrayStatusItemHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutATrayLogsOnceAndGoesOn()
    {
        test::LogCapture log;
        QMenu menu;
        {
            SystemTrayStatusItemHost host;
            QVERIFY(!host.isAvailable());
            host.setMenu(&menu);
            host.setIcon(MenuBarIconStyle(MenuBarIconStyle::thumb).image(true, host.devicePixelRatio()));
            host.setToolTip(QStringLiteral("tip"));
            host.openMenu();
            menu.hide();
            QVERIFY(host.geometry().isEmpty());
        }
        QCOMPARE(log.texts(QStringLiteral("StatusItem")).size(), 1);
        QVERIFY(log.texts(QStringLiteral("StatusItem")).constFirst().startsWith(QStringLiteral("No system tray")));
    }
};

QUELVAR_TEST(SystemTrayStatusItemHostTest);
#include "SystemTrayStatusItemHostTest.moc"
