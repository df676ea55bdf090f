#include "MockTrayPanel.h"
#include "TrayLegibility.h"
#include "models/MenuBarIconStyle.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace quelvar;

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");

// A desktop session of the test's own: a panel of its own that hosts StatusNotifierItems (and, when
// asked, a portal telling a colour scheme), the user's data folder in a temporary folder, and the
// status item in a process of its own.
class PanelSession {
public:
    bool start(std::optional<uint> colorScheme)
    {
        if (!m_data.isValid() || !m_panel.start())
            return false;
        test::DBusMockBus& bus = m_panel.bus();
        if (colorScheme) {
            if (!bus.startObject(kPortal, kPortalPath, kPortalSettings))
                return false;
            bus.mock(kPortal, kPortalPath, QStringLiteral("AddMethod"),
                     {kPortalSettings, QStringLiteral("ReadOne"), QStringLiteral("ss"), QStringLiteral("v"),
                      QStringLiteral("ret = dbus.UInt32(%1)").arg(*colorScheme)});
        }

        QProcessEnvironment environment = m_panel.hostEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_data.filePath(QStringLiteral("config")));
        return m_panel.startHost(QStringLiteral(QUELVAR_TRAY_ICON_HOST), environment);
    }

    // Waits for the host to say `line`.
    bool heard(const QByteArray& line) { return m_panel.heard(line); }

    QString registeredItem() { return m_panel.registeredItem(); }

    bool show(MenuBarIconStyle style, bool active)
    {
        m_panel.tell(style.rawValue().toLatin1() + (active ? " active" : " inactive"));
        return m_panel.heard("shown");
    }

    QVariant property(const QString& item, const QString& name)
    {
        return m_panel.readProperty(item, name).arguments().value(0).value<QDBusVariant>().variant();
    }

    // The item's pictures, decoded from ARGB32 in network byte order.
    QList<QImage> pixmaps(const QString& item)
    {
        QList<QImage> images;
        const QDBusArgument list = property(item, QStringLiteral("IconPixmap")).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray bytes;
            list.beginStructure();
            list >> width >> height >> bytes;
            list.endStructure();
            QImage image(width, height, QImage::Format_ARGB32);
            for (int i = 0; i + 3 < bytes.size() && i / 4 < width * height; i += 4) {
                const auto byte = [&](int k) { return int(uchar(bytes[i + k])); };
                image.setPixel((i / 4) % width, (i / 4) / width, qRgba(byte(1), byte(2), byte(3), byte(0)));
            }
            images.append(image);
        }
        list.endArray();
        return images;
    }

private:
    // Before the panel, so that the host has ended when the folder goes.
    QTemporaryDir m_data;
    test::MockTrayPanel m_panel;
};

} // namespace

// What the program's status item publishes to a StatusNotifierItem panel, read over D-Bus as the
// panel reads it: for every style, idle and active, no theme name and pictures that stand out by at
// least 3:1 on the panels they may be drawn on.
class TrayIconPublishingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyStyleReadsOnThePanel_data()
    {
        QTest::addColumn<int>("colorScheme"); // -1: no portal
        QTest::addColumn<QByteArray>("shade");
        QTest::newRow("nothing told") << -1 << QByteArray("unknown");
        QTest::newRow("dark scheme") << 1 << QByteArray("dark");
        QTest::newRow("light scheme") << 2 << QByteArray("light");
    }
    void everyStyleReadsOnThePanel()
    {
        QFETCH(int, colorScheme);
        QFETCH(QByteArray, shade);
        PanelSession session;
        QVERIFY2(session.start(colorScheme < 0 ? std::nullopt : std::optional<uint>(uint(colorScheme))),
                 "no virtual display, bus or tray host");
        QVERIFY2(session.heard("panel " + shade), "the host did not learn the panel's shade");
        // The item is registered once it has an icon.
        QVERIFY(session.show(MenuBarIconStyle(), false));
        const QString item = session.registeredItem();
        QVERIFY2(!item.isEmpty(), "the item was not registered with the panel");

        // The panels a picture must read on: both where nothing was told, else the one told.
        QList<QRgb> panels{test::kDarkPanel, test::kLightPanel};
        if (shade != "unknown")
            panels = {shade == "dark" ? test::kDarkPanel : test::kLightPanel};
        QList<QList<QImage>> sheet;
        for (MenuBarIconStyle style : MenuBarIconStyle::allCases()) {
            QList<QImage> row;
            for (bool active : {false, true}) {
                QVERIFY(session.show(style, active));
                const QString where = style.rawValue() + (active ? QStringLiteral(" active") : QStringLiteral(" idle"));
                QCOMPARE(session.property(item, QStringLiteral("IconName")).toString(), QString());
                const QList<QImage> pictures = session.pixmaps(item);
                QVERIFY2(pictures.size() >= 2, qPrintable(where));
                for (const QImage& picture : pictures) {
                    for (QRgb panel : panels) {
                        const test::Legibility seen = test::legibility(picture, panel);
                        qInfo("%s, %dpx on #%06x: strongest %.2f:1, edge traced %.0f%%", qPrintable(where), picture.width(),
                              panel & 0xffffff, seen.strongest, seen.tracedEdge * 100);
                        QVERIFY2(seen.strongest >= test::kLeastContrast, qPrintable(where));
                        QVERIFY2(seen.tracedEdge >= 0.95, qPrintable(where));
                    }
                }
                row.append(pictures.constLast());
            }
            sheet.append(row);
        }
        QVERIFY(QDir().mkpath(test::QmlHarness::artifactsFolder()));
        QVERIFY(test::panelSheet(sheet, 2).save(
            QDir(test::QmlHarness::artifactsFolder()).filePath(QStringLiteral("tray-published-%1.png").arg(QString::fromLatin1(shade)))));
    }
};

QUELVAR_TEST(TrayIconPublishingTest);
#include "TrayIconPublishingTest.moc"
