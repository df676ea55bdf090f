#include "TrayHostDesktop.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <algorithm>
#include <cstdlib>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// The plate's colour: the picture's own, drawn where nothing tells the panel's shade.
constexpr QRgb kPlate = 0xff141414;

} // namespace

// The program's status item on trayer, an XEmbed tray that does not tell its shade, so the glyph
// sits on a plate: the plate covers the whole window the tray gives the item, and no pixel of the
// window's own background shows round it. Screenshots land in the artefacts.
class RealTrayerPlateTest : public QObject {
    Q_OBJECT

    // Where the program's window embedded in the tray is on the screen: its shown window inside the
    // panel's strip; empty while there is none.
    static QRect embeddedWindow(HostDesktop& desktop)
    {
        for (const QRect& seen : desktop.programWindows())
            if (!seen.isEmpty() && seen.bottom() < kPanelHeight)
                return seen;
        return {};
    }

private Q_SLOTS:
    void plateFillsTheWindowTheTrayGives_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void plateFillsTheWindowTheTrayGives()
    {
        QFETCH(bool, dark);
        const QString name = QStringLiteral("trayer-plate-%1").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        HostDesktop desktop;
        if (const QString missing = desktop.start(Host::trayer, dark); !missing.isEmpty())
            QSKIP(qPrintable(QStringLiteral("trayer cannot run here: %1").arg(missing)));
        QVERIFY2(desktop.startProgram(), "the program did not take its bus name");

        QRect window;
        QVERIFY2(waitUntil([&] { return !(window = embeddedWindow(desktop)).isEmpty(); }, kTimeoutMs), "the item's window did not show in the tray");
        QImage shot;
        const TrayIconOnScreen icon = desktop.settledIcon([](const TrayIconOnScreen&) { return true; }, &shot);
        // Looked at again: the tray may have given the window its size while the picture settled.
        window = embeddedWindow(desktop);
        QVERIFY(save(shot, name + QStringLiteral(".png")));
        const QRect around = window.adjusted(-4, -4, 4, 4);
        QVERIFY(save(shot.copy(around).scaled(around.size() * 12, Qt::IgnoreAspectRatio, Qt::FastTransformation), name + QStringLiteral("-zoomed.png")));
        QVERIFY2(icon.found(), qPrintable(describe(icon)));
        QVERIFY2(QRect(QPoint(0, 0), shot.size()).contains(window), qPrintable(QStringLiteral("the window at %1,%2 %3x%4 is off the strip")
                                                                                   .arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));

        // Every pixel round the window's edge is the plate, none the window's background.
        QStringList uncovered;
        for (int y = window.top(); y <= window.bottom(); ++y) {
            for (int x = window.left(); x <= window.right(); ++x) {
                const bool edge = x == window.left() || x == window.right() || y == window.top() || y == window.bottom();
                const QRgb pixel = shot.pixel(x, y) | 0xff000000;
                // The plate exactly, give or take rounding: a dark panel's background is close to it.
                const int apart = std::max({std::abs(qRed(pixel) - qRed(kPlate)), std::abs(qGreen(pixel) - qGreen(kPlate)), std::abs(qBlue(pixel) - qBlue(kPlate))});
                if (edge && apart > 2)
                    uncovered.append(QStringLiteral("%1,%2 #%3").arg(x - window.left()).arg(y - window.top()).arg(pixel & 0xffffff, 6, 16, QLatin1Char('0')));
            }
        }
        QVERIFY2(uncovered.isEmpty(), qPrintable(QStringLiteral("%1 of the %2x%3 window's edge pixels are not the plate, e.g. %4; %5 (see %6)")
                                                     .arg(uncovered.size())
                                                     .arg(window.width())
                                                     .arg(window.height())
                                                     .arg(uncovered.mid(0, 4).join(QStringLiteral("; ")), describe(icon), name + QStringLiteral("-zoomed.png"))));
    }
};

QUELVAR_TEST(RealTrayerPlateTest);
#include "RealTrayerPlateTest.moc"
