#include "platform/sim/SimPanelAppearance.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "ui/SystemTrayStatusItemHost.h"
#include "ui/TrayIconArtwork.h"

#include <QMenu>
#include <QTest>

using namespace quelvar;
using quelvar::test::drainPostedEvents;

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
            drainPostedEvents();
        }
        QCOMPARE(log.texts(QStringLiteral("StatusItem")).size(), 1);
        QVERIFY(log.texts(QStringLiteral("StatusItem")).constFirst().startsWith(QStringLiteral("No system tray")));
    }

    // Qt answers whether a tray exists through a bus connection it opens and closes for the
    // question: the item is shown without asking (Qt shows it once a tray appears), and the
    // question is asked once, after start-up, only to say that there is none.
    void showsWithoutAskingAndAsksOnceAfterStartUp_data()
    {
        QTest::addColumn<bool>("trayExists");
        QTest::newRow("no tray: said once") << false;
        QTest::newRow("a tray: nothing said") << true;
    }
    void showsWithoutAskingAndAsksOnceAfterStartUp()
    {
        QFETCH(bool, trayExists);
        test::LogCapture log;
        int asks = 0;
        SystemTrayStatusItemHost host(nullptr, nullptr, [&asks, trayExists] {
            ++asks;
            return trayExists;
        });
        const TemplateImage icon = MenuBarIconStyle(MenuBarIconStyle::thumb).image(true);
        host.setIcon(icon);
        host.setIcon(icon);
        QCOMPARE(asks, 0);
        drainPostedEvents();
        QCOMPARE(asks, 1);
        host.setIcon(icon);
        drainPostedEvents();
        QCOMPARE(asks, 1);
        QCOMPARE(log.texts(QStringLiteral("StatusItem")).size(), trayExists ? 0 : 1);
    }

    // Hosts differ in what they do with a theme name (one draws a symbolic file's own dark ink on
    // a dark panel), so the icon is pictures alone; they follow the panel as it changes.
    void publishesPicturesForThePanelAndNoName()
    {
        SimPanelAppearance panel;
        SystemTrayStatusItemHost host(&panel);
        host.setIcon(MenuBarIconStyle(MenuBarIconStyle::ring).image(true));
        QCOMPARE(host.icon().name(), QString());

        const auto centre = [&] { return TrayIconArtwork::relativeLuminance(host.icon().pixmap(24).toImage().pixel(12, 12)); };
        QVERIFY(centre() > 0.8); // nothing known: the light glyph on its dark plate
        panel.setReading({PanelAppearance::Shade::light, std::nullopt});
        QVERIFY(centre() < 0.05);
        panel.setReading({PanelAppearance::Shade::dark, std::nullopt});
        QVERIFY(centre() > 0.8);
        QCOMPARE(host.icon().name(), QString());
    }

    // A StatusNotifierItem host reads the pictures again on every change of the item, a tooltip
    // each second in a session's last minute: each size is drawn once, and a tooltip draws none.
    void drawsEachSizeOnceWhateverTheHostAsks()
    {
        SimPanelAppearance panel;
        SystemTrayStatusItemHost host(&panel);
        TemplateImage icon = MenuBarIconStyle(MenuBarIconStyle::thumb).image(true);
        int drawings = 0;
        const auto redraw = icon.redraw;
        icon.redraw = [&drawings, redraw](qreal ratio) {
            ++drawings;
            return redraw(ratio);
        };
        host.setIcon(icon);
        for (int second = 0; second < 3; ++second) {
            host.setToolTip(QStringLiteral("%1 s").arg(second));
            const QIcon shown = host.icon();
            for (int pixels : {16, 22, 24, 32, 48})
                QCOMPARE(shown.pixmap(pixels).size(), QSize(pixels, pixels));
        }
        QCOMPARE(drawings, 5);
        // A new panel is a new drawing.
        panel.setReading({PanelAppearance::Shade::light, std::nullopt});
        QCOMPARE(host.icon().pixmap(22).size(), QSize(22, 22));
        QCOMPARE(drawings, 6);
    }
};

QUELVAR_TEST(SystemTrayStatusItemHostTest);
#include "SystemTrayStatusItemHostTest.moc"
