#include "TrayHostDesktop.h"
#include "support/ScreenSaverMock.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

// The program's menu opened from real StatusNotifierItem hosts (xfce4-panel's status tray and
// lxqt-panel's status notifier), and the program's own popup of it on an XEmbed tray (trayer),
// each on a virtual display with a private session bus, measured on the screen. A host that is not installed skips its row and says so. Screenshots land in the
// artefacts.
namespace {

// Whether the panel has asked for the menu's layout since the last change of it that it heard of.
bool readSinceTheLastAnnouncement(const QByteArray& menuCalls)
{
    const qsizetype announced = menuCalls.lastIndexOf("member=LayoutUpdated");
    return announced < 0 || menuCalls.indexOf("member=GetLayout", announced) >= 0;
}

// Runs the event loop until `condition` has held for `stillMs` on end, within kTimeoutMs.
bool settles(const std::function<bool()>& condition, int stillMs = 300)
{
    QElapsedTimer held;
    return test::waitUntil(
        [&] {
            if (!condition()) {
                held.invalidate();
                return false;
            }
            if (!held.isValid())
                held.start();
            return held.elapsed() >= stillMs;
        },
        kTimeoutMs);
}

} // namespace

class RealTrayMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuOpensWholeAndStaysOpen_data()
    {
        QTest::addColumn<Host>("host");
        QTest::newRow("xfce4-panel") << Host::xfce;
        QTest::newRow("lxqt-panel") << Host::lxqt;
    }
    // The first opening of the menu after a start, after a session starts and after it stops is
    // drawn at the size of the menu as it is now (the same as the opening after it), and stays
    // open: the panel reads a menu that was current before it asked, and the program sends no
    // change of layout while the panel shows it. xfce4-panel announces an opening and never its
    // close; lxqt-panel announces both.
    void menuOpensWholeAndStaysOpen()
    {
        QFETCH(Host, host);
        HostDesktop desktop;
        if (const QString missing = desktop.start(host, false); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 cannot run here: %2").arg(QString::fromLatin1(hostName(host)), missing)));
        QVERIFY2(desktop.startProgram(), "the program did not take its bus name");
        test::TrayIconOnScreen icon = desktop.settledIcon([](const test::TrayIconOnScreen&) { return true; }, nullptr);
        QVERIFY2(icon.found(), "the icon did not show on the panel");
        QVERIFY(desktop.monitorMenus());

        struct Step {
            const char* name;
            const char* intent; // what changes the state before the openings
        };
        QHash<QString, QRect> sizes;
        for (const Step& step : {Step{"start", nullptr}, Step{"session", "Activate"}, Step{"stopped", "Deactivate"}}) {
            const QString name = QStringLiteral("tray-menu-%1-%2").arg(QString::fromLatin1(hostName(host)), QString::fromLatin1(step.name));
            const qsizetype beforeChange = desktop.menuCalls().size();
            if (step.intent) {
                const int before = icon.glyphPixels;
                const QDBusMessage reply = desktop.bus().call(kProgramBusName, QStringLiteral("/com/mirtel/app"),
                                                              QStringLiteral("com.mirtel.app.Intents"), QString::fromLatin1(step.intent), {});
                QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
                icon = desktop.settledIcon([&](const test::TrayIconOnScreen& seen) { return seen.glyphPixels != before; }, nullptr);
            }
            const QImage base = desktop.stillScreen();
            if (step.intent) {
                // The panel hears of a change once, and reads the menu once for it (a second time
                // when the fresh readings the change sets off change the menu again).
                QVERIFY2(test::waitUntil([&] { return desktop.menuCalls().mid(beforeChange).contains("member=LayoutUpdated"); }, kTimeoutMs),
                         "the panel did not hear of the change");
                const QByteArray change = desktop.menuCalls().mid(beforeChange);
                const qsizetype announced = change.count("member=LayoutUpdated");
                qInfo("%s %s: %lld layout announcements, %lld layout reads", hostName(host), step.name, qlonglong(announced),
                      qlonglong(change.count("member=GetLayout")));
                QVERIFY2(announced <= 2, qPrintable(QStringLiteral("%1: %2 layout announcements for one change").arg(QString::fromLatin1(step.name)).arg(announced)));
                // The panel rebuilds its copy of the menu from the read that follows an
                // announcement, and a right click while it does gets the panel's own menu: the
                // openings wait until the last announcement has been read and none came since.
                QVERIFY2(settles([&] { return readSinceTheLastAnnouncement(desktop.menuCalls().mid(beforeChange)); }),
                         qPrintable(QStringLiteral("%1: the panel did not read the menu after its last announcement").arg(QString::fromLatin1(step.name))));
            }
            const qsizetype heard = desktop.menuCalls().size();
            QRect openings[2];
            for (int opening = 0; opening < 2; ++opening) {
                qint64 closedAfterMs = -1;
                QImage seen;
                openings[opening] = desktop.openMenu(icon.box.center(), base, &closedAfterMs, &seen);
                const QString shot = name + (opening == 0 ? QStringLiteral("-first.png") : QStringLiteral("-second.png"));
                QVERIFY(save(seen, shot));
                QVERIFY2(closedAfterMs < 0, qPrintable(QStringLiteral("%1: opening %2 closed %3 ms after it showed (see %4)")
                                                           .arg(QString::fromLatin1(step.name))
                                                           .arg(opening + 1)
                                                           .arg(closedAfterMs)
                                                           .arg(shot)));
                QVERIFY2(!openings[opening].isEmpty(), qPrintable(QStringLiteral("%1: opening %2 did not show, or closed before it was seen (see %3)")
                                                                      .arg(QString::fromLatin1(step.name))
                                                                      .arg(opening + 1)
                                                                      .arg(shot)));
                QVERIFY2(desktop.closeMenu(base), "the menu did not close on Escape");
            }
            qInfo("%s %s: first opening %dx%d, second %dx%d", hostName(host), step.name, openings[0].width(), openings[0].height(),
                  openings[1].width(), openings[1].height());
            QVERIFY2(openings[0].size() == openings[1].size(),
                     qPrintable(QStringLiteral("%1: the first opening was drawn at %2x%3, the menu is %4x%5 (see %6-first.png)")
                                    .arg(QString::fromLatin1(step.name))
                                    .arg(openings[0].width())
                                    .arg(openings[0].height())
                                    .arg(openings[1].width())
                                    .arg(openings[1].height())
                                    .arg(name)));
            const QByteArray calls = desktop.menuCalls().mid(heard);
            const qsizetype asked = calls.indexOf("member=AboutToShow");
            QVERIFY2(asked >= 0, "the panel did not ask for the menu before showing it");
            QVERIFY2(!calls.mid(asked).contains("member=LayoutUpdated"), "the program changed the menu's layout while the panel showed it");
            sizes.insert(QString::fromLatin1(step.name), openings[1]);
        }
        // The session's menu holds more than the idle one: the sizes compared are the menus' own.
        QVERIFY(sizes.value(QStringLiteral("session")).height() > sizes.value(QStringLiteral("start")).height());
        QCOMPARE(sizes.value(QStringLiteral("stopped")).size(), sizes.value(QStringLiteral("start")).size());
    }

    void aProfileStartIsAnnouncedOnce_data()
    {
        QTest::addColumn<Host>("host");
        QTest::newRow("xfce4-panel") << Host::xfce;
        QTest::newRow("lxqt-panel") << Host::lxqt;
    }
    // A profile that also holds off the screen saver starts from a link, as the desktop opens one:
    // the session, the screen saver's hold and the readings they set off change the menu in steps
    // a few milliseconds apart, and the panel hears of them as one change.
    void aProfileStartIsAnnouncedOnce()
    {
        QFETCH(Host, host);
        HostDesktop desktop;
        if (const QString missing = desktop.start(host, false); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 cannot run here: %2").arg(QString::fromLatin1(hostName(host)), missing)));
        QVERIFY2(ScreenSaverMock::start(desktop.bus()), "the screen saver service did not come up");
        QVERIFY2(desktop.startProgramAsUser(false), "the program did not take its bus name");
        test::TrayIconOnScreen icon = desktop.settledIcon([](const test::TrayIconOnScreen&) { return true; }, nullptr);
        QVERIFY2(icon.found(), "the icon did not show on the panel");
        QVERIFY(desktop.monitorMenus());

        const qsizetype beforeChange = desktop.menuCalls().size();
        const int idleGlyph = icon.glyphPixels;
        QVERIFY2(desktop.openLink(QStringLiteral("mirtel://activate?profile=Presentation")), "the link was not handed to the program");
        icon = desktop.settledIcon([&](const test::TrayIconOnScreen& seen) { return seen.glyphPixels != idleGlyph; }, nullptr);
        QVERIFY2(test::waitUntil([&] { return !ScreenSaverMock::heldInhibits(desktop.bus()).isEmpty(); }, kTimeoutMs),
                 "the profile did not hold off the screen saver");
        QVERIFY2(test::waitUntil([&] { return desktop.menuCalls().mid(beforeChange).contains("member=LayoutUpdated"); }, kTimeoutMs),
                 "the panel did not hear of the change");
        // What the start sets off has long run by then.
        QTest::qWait(2000);
        const QByteArray change = desktop.menuCalls().mid(beforeChange);
        const qsizetype announced = change.count("member=LayoutUpdated");
        qInfo("%s: %lld layout announcements, %lld layout reads", hostName(host), qlonglong(announced), qlonglong(change.count("member=GetLayout")));
        QVERIFY2(announced == 1, qPrintable(QStringLiteral("%1 layout announcements for one profile start").arg(announced)));
    }

    // On an XEmbed tray the program pops the menu up itself: below the item on the panel along the
    // top, leaving the item in sight, not over it where the click was; with a window manager that
    // keeps the panel's strip free, below the whole strip.
    void ownMenuOpensBesideTheItemOnAnXEmbedTray_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("bare") << false;
        QTest::newRow("openbox") << true;
    }
    void ownMenuOpensBesideTheItemOnAnXEmbedTray()
    {
        QFETCH(bool, windowManager);
        HostDesktop desktop;
        if (const QString missing = desktop.prepare(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no desktop here: %1").arg(missing)));
        if (const QString missing = windowManager ? desktop.startWindowManager() : QString(); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no window manager here: %1").arg(missing)));
        if (const QString missing = desktop.startHost(Host::trayer, false); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("trayer cannot run here: %1").arg(missing)));
        QVERIFY2(desktop.startProgram(), "the program did not take its bus name");
        const test::TrayIconOnScreen icon = desktop.settledIcon([](const test::TrayIconOnScreen&) { return true; }, nullptr);
        QVERIFY2(icon.found(), "the icon did not show on the panel");
        const QImage base = desktop.stillScreen();
        qint64 closedAfterMs = -1;
        QImage seen;
        const QString shot = QStringLiteral("tray-menu-trayer-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()));
        const QRect shown = desktop.openMenu(icon.box.center(), base, &closedAfterMs, &seen);
        QVERIFY(save(seen, shot));
        QVERIFY2(!shown.isEmpty(), qPrintable(QStringLiteral("the menu did not show, or did not stay open (see %1)").arg(shot)));
        const QRect menu = desktop.programWindow();
        qInfo("trayer: item at %d,%d %dx%d, menu at %d,%d %dx%d", icon.box.x(), icon.box.y(), icon.box.width(), icon.box.height(), menu.x(),
              menu.y(), menu.width(), menu.height());
        const int top = windowManager ? kPanelHeight : icon.box.bottom() + 1;
        QVERIFY2(menu.top() >= top && menu.top() <= kPanelHeight,
                 qPrintable(QStringLiteral("the menu at %1,%2 is not below the item (see %3)").arg(menu.x()).arg(menu.y()).arg(shot)));
        // Beside the item: its edge within the item's reach along the panel.
        QVERIFY2(menu.left() <= icon.box.right() && menu.right() >= icon.box.left(),
                 qPrintable(QStringLiteral("the menu at %1,%2 is not beside the item (see %3)").arg(menu.x()).arg(menu.y()).arg(shot)));
        QVERIFY2(desktop.closeMenu(base), "the menu did not close on Escape");
    }
};

QUELVAR_TEST(RealTrayMenuTest);
#include "RealTrayMenuTest.moc"
