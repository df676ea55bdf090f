#include "TrayHostDesktop.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

// The program's status item on real tray hosts (xfce4-panel's status tray and lxqt-panel's status
// notifier as StatusNotifierItem hosts, trayer as an XEmbed tray), dark and light, each on a
// virtual display with a private session bus: the icon is found on the screen and measured from
// its pixels, idle and kept awake, and on xfce4-panel a right click opens the program's own menu.
// A host that is not installed skips its row and says so. A tray that comes up after the program
// still gets the item, and a first-run hint shown before it moves out from under it; a tour taken
// without any panel ends with a notice of how to reach the program. Screenshots land in the
// artefacts.
class RealTrayHostsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iconReadsAndTellsItsStateOnTheHost_data()
    {
        QTest::addColumn<Host>("host");
        QTest::addColumn<bool>("dark");
        QTest::newRow("xfce4-panel dark") << Host::xfce << true;
        QTest::newRow("xfce4-panel light") << Host::xfce << false;
        QTest::newRow("lxqt-panel dark") << Host::lxqt << true;
        QTest::newRow("lxqt-panel light") << Host::lxqt << false;
        QTest::newRow("trayer") << Host::trayer << false;
    }
    void iconReadsAndTellsItsStateOnTheHost()
    {
        QFETCH(Host, host);
        QFETCH(bool, dark);
        const QString name = QStringLiteral("tray-host-%1-%2").arg(QString::fromLatin1(hostName(host)), dark ? QStringLiteral("dark") : QStringLiteral("light"));
        HostDesktop desktop;
        if (const QString missing = desktop.start(host, dark); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 cannot run here: %2").arg(QString::fromLatin1(hostName(host)), missing)));
        QVERIFY2(desktop.startProgram(), "the program did not take its bus name");

        QImage idleShot;
        const test::TrayIconOnScreen idle = desktop.settledIcon([](const test::TrayIconOnScreen&) { return true; }, &idleShot);
        QVERIFY(save(idleShot, name + QStringLiteral("-idle.png")));
        QVERIFY2(idle.found(), "the icon did not show on the panel");
        qInfo("%s idle: %s", hostName(host), qPrintable(describe(idle)));
        QVERIFY2(idle.reads(kLeastGlyphContrast), qPrintable(describe(idle)));

        const QDBusMessage activated = desktop.bus().call(kProgramBusName, QStringLiteral("/com/mirtel/app"),
                                                          QStringLiteral("com.mirtel.app.Intents"), QStringLiteral("Activate"), {});
        QVERIFY2(activated.type() == QDBusMessage::ReplyMessage, qPrintable(activated.errorMessage()));
        QImage activeShot;
        const test::TrayIconOnScreen active = desktop.settledIcon(
            [&](const test::TrayIconOnScreen& seen) { return seen.glyphPixels != idle.glyphPixels; }, &activeShot);
        QVERIFY(save(activeShot, name + QStringLiteral("-active.png")));
        qInfo("%s active: %s", hostName(host), qPrintable(describe(active)));
        QVERIFY2(active.reads(kLeastGlyphContrast), qPrintable(describe(active)));
        // Active is the filled glyph, idle its outline: clearly more glyph when active.
        QVERIFY2(active.glyphPixels >= idle.glyphPixels * 12 / 10,
                 qPrintable(QStringLiteral("active %1 px of glyph, idle %2").arg(active.glyphPixels).arg(idle.glyphPixels)));

        if (host != Host::xfce)
            return;
        // A right click on the item opens the program's menu, drawn by the panel from the menu the
        // program exports, not the panel's own menu for its tray.
        QVERIFY(desktop.monitorMenus());
        const QPoint centre = active.box.center();
        QVERIFY(desktop.xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                                 QStringLiteral("click"), QStringLiteral("3")}));
        // The host reads the exported menu only to show it; its own menu for the tray asks
        // nothing of the program.
        const bool opened = test::waitUntil(
            [&] { return desktop.menuCalls().contains("method call") && desktop.menuCalls().contains("interface=com.canonical.dbusmenu"); },
            kTimeoutMs);
        QVERIFY(save(desktop.screen(), name + QStringLiteral("-menu.png")));
        desktop.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY2(opened, "a right click did not open the program's menu: the panel asked nothing of the menu the program exports "
                         "(its own menu showed instead; see the -menu screenshot)");
    }

    // A tray that comes up after the program (a panel started later at login) still gets the
    // item: an XEmbed tray, and a StatusNotifierItem host with nothing else beside it, where the
    // item must register with the host's watcher to be seen at all.
    void itemShowsOnATrayStartedAfterTheProgram_data()
    {
        QTest::addColumn<Host>("host");
        QTest::newRow("trayer") << Host::trayer;
        QTest::newRow("lxqt-panel") << Host::lxqt;
    }
    void itemShowsOnATrayStartedAfterTheProgram()
    {
        QFETCH(Host, host);
        HostDesktop desktop;
        if (const QString missing = desktop.prepare(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no desktop here: %1").arg(missing)));
        QVERIFY2(desktop.startProgram(), "the program did not take its bus name");
        if (const QString missing = desktop.startHost(host, false); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 cannot run here: %2").arg(QString::fromLatin1(hostName(host)), missing)));

        if (host == Host::lxqt)
            QVERIFY2(test::waitUntil([&] { return !desktop.registeredItems().isEmpty(); }, kTimeoutMs),
                     "the item did not register with the StatusNotifierItem host's watcher");
        QImage shot;
        const test::TrayIconOnScreen seen = desktop.settledIcon([](const test::TrayIconOnScreen&) { return true; }, &shot);
        QVERIFY(save(shot, QStringLiteral("tray-host-%1-started-later.png").arg(QString::fromLatin1(hostName(host)))));
        QVERIFY2(seen.found(), "the item did not show on a tray started after the program (see the screenshot)");
    }

    // The program started before any panel is up (first at login) keeps its first-run hint, which
    // would point at nothing, until a panel comes up; the hint then shows below the panel's strip,
    // never under it.
    void hintWaitsForAPanelStartedAfterIt()
    {
        HostDesktop desktop;
        if (const QString missing = desktop.prepare(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no desktop here: %1").arg(missing)));
        if (const QString missing = desktop.startWindowManager(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no window manager here: %1").arg(missing)));
        QVERIFY2(desktop.startProgram(true), "the program did not take its bus name");
        QVERIFY2(desktop.programWindow().isEmpty(), "the first-run hint showed with no panel to point at");
        if (const QString missing = desktop.startHost(Host::trayer, false); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("trayer cannot run here: %1").arg(missing)));

        // The tray's icon is a window of the program's too, no taller than the panel.
        QRect hint;
        const bool shown = test::waitUntil([&] { return (hint = desktop.programWindow()).height() > kPanelHeight; }, kTimeoutMs);
        QVERIFY(save(desktop.screen(), QStringLiteral("tray-host-hint-after-the-panel.png")));
        QVERIFY2(shown, "the first-run hint did not show once a panel came up (see the screenshot)");
        QVERIFY2(hint.top() >= kPanelHeight,
                 qPrintable(QStringLiteral("the hint lies under the panel, at %1,%2 (see the screenshot)").arg(hint.x()).arg(hint.y())));
    }

    void tourEndsWithAWayToReachTheProgram_data()
    {
        QTest::addColumn<bool>("panel");
        QTest::newRow("no panel") << false;
        QTest::newRow("trayer") << true;
    }
    // A new user takes the tour to its end, pressing Return through it, under a window manager
    // with a notification server. Without a panel nothing shows the icon the tour is about, so
    // once the tour has closed a notice says how Quelvar is reached; with a panel the icon is
    // there, and no such notice comes. The last step is kept in a screenshot.
    void tourEndsWithAWayToReachTheProgram()
    {
        QFETCH(bool, panel);
        HostDesktop desktop;
        if (const QString missing = desktop.prepare(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no desktop here: %1").arg(missing)));
        if (const QString missing = desktop.startWindowManager(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no window manager here: %1").arg(missing)));
        if (const QString missing = desktop.startNotificationServer(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no notification server here: %1").arg(missing)));
        if (const QString missing = panel ? desktop.startHost(Host::trayer, false) : QString(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("trayer cannot run here: %1").arg(missing)));
        QVERIFY2(desktop.startProgramAsUser(true), "the program did not take its bus name");

        // The tray's icon is a window of the program's too, no taller than the panel.
        const auto tourShown = [&] { return desktop.programWindow().height() > 4 * kPanelHeight; };
        QVERIFY2(test::waitUntil(tourShown, kTimeoutMs), "the tour did not show on a first start");
        QImage shown = desktop.stillScreen();
        for (int presses = 0; presses < 12 && tourShown(); ++presses) {
            QVERIFY(desktop.xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
            // Pressed again once the next step has drawn and holds still, or the tour has gone.
            QImage now;
            QVERIFY2(test::waitUntil([&] { return !tourShown() || (now = desktop.stillScreen()) != shown; }, kTimeoutMs),
                     "Return did not go on in the tour");
            if (tourShown())
                shown = now;
        }
        const QString shot = QStringLiteral("tour-end-%1.png").arg(panel ? QStringLiteral("panel") : QStringLiteral("no-panel"));
        QVERIFY(save(shown, shot));
        QVERIFY2(!tourShown(), "Return did not take the tour to its end");

        const auto toldHowToReach = [&] { return desktop.noticeCalls().contains("xdg-open 'mirtel://toggle'"); };
        if (!panel) {
            QVERIFY2(test::waitUntil(toldHowToReach, kTimeoutMs),
                     qPrintable(QStringLiteral("no notice said how to reach Quelvar once the tour closed (its last step: %1)").arg(shot)));
            return;
        }
        // The notice would come half a second after the close: watched for several times that.
        QTest::qWait(3000);
        QVERIFY2(!toldHowToReach(), "a notice said there is no tray while the panel shows the icon");
    }
};

QUELVAR_TEST(RealTrayHostsTest);
#include "RealTrayHostsTest.moc"
