#include "platform/sim/SimPanelAppearance.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "ui/SystemTrayStatusItemHost.h"
#include "ui/TrayIconArtwork.h"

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

    // A host may prefer a name to the pictures even when its theme lacks the name, so the name is
    // given only once the icon is installed; the pictures follow the panel as it changes.
    void namesTheThemeIconOnceInstalledAndRedrawsForThePanel()
    {
        SimPanelAppearance panel;
        QStringList installed;
        SystemTrayStatusItemHost host(&panel, [&](const QString& name) { return installed.contains(name); });
        const MenuBarIconStyle ring(MenuBarIconStyle::ring);

        host.setIcon(ring.image(true));
        QCOMPARE(host.icon().name(), QString());
        installed << ring.themeIconName(true);
        host.setIcon(ring.image(true));
        QCOMPARE(host.icon().name(), QStringLiteral("quelvar-ring-active-symbolic"));
        // A drawing that fell back is not the theme's icon of that name.
        host.setIcon(ring.image(true, 1.0, [](const QString& name) { return name == u"circle.fill" ? QByteArray() : IconLibrary::bundled(name); }));
        QCOMPARE(host.icon().name(), QString());
        host.setIcon(ring.image(true));

        const auto centre = [&] { return TrayIconArtwork::relativeLuminance(host.icon().pixmap(24).toImage().pixel(12, 12)); };
        QVERIFY(centre() > 0.8); // nothing known: light ink, as on most panels
        panel.setReading({PanelAppearance::Shade::light, std::nullopt});
        QVERIFY(centre() < 0.05);
        panel.setReading({PanelAppearance::Shade::dark, std::nullopt});
        QVERIFY(centre() > 0.8);
        QCOMPARE(host.icon().name(), QStringLiteral("quelvar-ring-active-symbolic"));
    }
};

QUELVAR_TEST(SystemTrayStatusItemHostTest);
#include "SystemTrayStatusItemHostTest.moc"
