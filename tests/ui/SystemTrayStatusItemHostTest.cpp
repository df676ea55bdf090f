#include "platform/sim/SimPanelAppearance.h"
#include "platform/sim/SimTrayPresence.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "ui/SystemTrayStatusItemHost.h"
#include "ui/TrayIconArtwork.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

using namespace quelvar;

// The status item in the desktop's tray: without a tray the program goes on, and the item comes
// once a tray does.
class SystemTrayStatusItemHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutATrayLogsOnceAndGoesOn()
    {
        test::LogCapture log;
        QMenu menu;
        SimTrayPresence trays;
        trays.setState(TrayPresence::State::absent);
        {
            SystemTrayStatusItemHost host(nullptr, &trays);
            QVERIFY(!host.isAvailable());
            host.setMenu(&menu);
            host.setIcon(MenuBarIconStyle(MenuBarIconStyle::thumb).trayIcon(true));
            host.setToolTip(QStringLiteral("tip"));
            host.openMenu();
            menu.hide();
            QVERIFY(host.geometry().isEmpty());
        }
        QCOMPARE(log.texts(QStringLiteral("StatusItem")).size(), 1);
        QVERIFY(log.texts(QStringLiteral("StatusItem")).constFirst().startsWith(QStringLiteral("No system tray")));
    }

    // Qt settles on one kind of tray for good when the first tray item is made: while the desktop
    // has no tray none is made, and the one made when a tray comes up carries all that was kept.
    void makesTheTrayItemOnceATrayComesUp()
    {
        test::LogCapture log;
        SimPanelAppearance panel;
        SimTrayPresence trays;
        trays.setState(TrayPresence::State::unknown);
        QMenu menu;
        const TemplateImage icon = MenuBarIconStyle(MenuBarIconStyle::thumb).image(true);
        SystemTrayStatusItemHost host(&panel, &trays);
        host.setMenu(&menu);
        host.setIcon(icon);
        host.setToolTip(QStringLiteral("1h left"));
        // The desktop has not answered yet: nothing made, nothing said.
        QVERIFY(log.texts(QStringLiteral("StatusItem")).isEmpty());

        trays.setState(TrayPresence::State::absent);
        QTRY_COMPARE(log.texts(QStringLiteral("StatusItem")).size(), 1);
        QVERIFY(log.texts(QStringLiteral("StatusItem")).constFirst().startsWith(QStringLiteral("No system tray")));
        host.setToolTip(QStringLiteral("59m left"));
        QVERIFY(!host.findChild<QSystemTrayIcon*>());
        QVERIFY(!host.isAvailable());
        QVERIFY(host.icon().isNull());

        trays.setState(TrayPresence::State::present);
        QTRY_VERIFY(host.findChild<QSystemTrayIcon*>());
        const QSystemTrayIcon* const item = host.findChild<QSystemTrayIcon*>();
        QVERIFY(item->isVisible());
        QCOMPARE(item->toolTip(), QStringLiteral("59m left"));
        QCOMPARE(item->contextMenu(), &menu);
        SystemTrayStatusItemHost shownAtOnce(&panel);
        shownAtOnce.setIcon(icon);
        QCOMPARE(item->icon().pixmap(22).toImage(), shownAtOnce.icon().pixmap(22).toImage());

        // A tray that goes and comes again is Qt's to follow: the one item stays.
        trays.setState(TrayPresence::State::absent);
        trays.setState(TrayPresence::State::present);
        QCoreApplication::processEvents();
        QCOMPARE(host.findChildren<QSystemTrayIcon*>().size(), 1);
        QCOMPARE(log.texts(QStringLiteral("StatusItem")).size(), 2); // and one line that it came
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
