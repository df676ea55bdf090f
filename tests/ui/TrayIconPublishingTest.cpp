#include "TrayLegibility.h"
#include "models/MenuBarIconStyle.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"
#include "support/XvfbDisplay.h"
#include "support/qml/QmlHarness.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace quelvar;

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
// Generous: CI runs this on two busy cores with sanitizers.
constexpr int kTimeoutMs = 30000;

// A desktop session of the test's own: a virtual display, a private session bus with a panel
// that hosts StatusNotifierItems (and, when asked, a portal telling a colour scheme), the user's
// data folder in a temporary folder, and the status item in a process of its own on the xcb
// platform.
class PanelSession {
public:
    bool start(std::optional<uint> colorScheme)
    {
        if (!m_display.isValid() || !m_bus.isValid() || !m_data.isValid())
            return false;
        if (!m_bus.startObject(kWatcher, kWatcherPath, kWatcher))
            return false;
        m_bus.mock(kWatcher, kWatcherPath, QStringLiteral("AddProperty"),
                   {kWatcher, QStringLiteral("IsStatusNotifierHostRegistered"), QVariant::fromValue(QDBusVariant(true))});
        m_bus.mock(kWatcher, kWatcherPath, QStringLiteral("AddProperty"),
                   {kWatcher, QStringLiteral("ProtocolVersion"), QVariant::fromValue(QDBusVariant(0))});
        m_bus.mock(kWatcher, kWatcherPath, QStringLiteral("AddMethod"),
                   {kWatcher, QStringLiteral("RegisterStatusNotifierItem"), QStringLiteral("s"), QString(), QString()});
        if (colorScheme) {
            if (!m_bus.startObject(kPortal, kPortalPath, kPortalSettings))
                return false;
            m_bus.mock(kPortal, kPortalPath, QStringLiteral("AddMethod"),
                       {kPortalSettings, QStringLiteral("ReadOne"), QStringLiteral("ss"), QStringLiteral("v"),
                        QStringLiteral("ret = dbus.UInt32(%1)").arg(*colorScheme)});
        }

        // The host reaches the test's bus only, never the machine's.
        QProcessEnvironment environment = m_bus.processEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_data.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_data.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display.name());
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_host.setProcessEnvironment(environment);
        m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_host.start(QStringLiteral(QUELVAR_TRAY_ICON_HOST), {QStringLiteral("--bus"), m_bus.address()});
        return m_host.waitForStarted(kTimeoutMs);
    }

    ~PanelSession()
    {
        m_host.closeWriteChannel();
        if (!m_host.waitForFinished(kTimeoutMs))
            m_host.kill();
    }

    // Waits for the host to say `line`.
    bool heard(const QByteArray& line)
    {
        return test::waitUntil(
            [&] {
                while (m_host.canReadLine()) {
                    if (m_host.readLine().trimmed() == line)
                        return true;
                }
                return false;
            },
            kTimeoutMs);
    }

    // The bus name the item was registered under with the panel, once it was.
    QString registeredItem()
    {
        QString item;
        test::waitUntil(
            [&] {
                const QList<QVariantList> calls = m_bus.methodCalls(kWatcher, kWatcherPath, QStringLiteral("RegisterStatusNotifierItem"));
                if (!calls.isEmpty())
                    item = calls.constLast().value(0).toString();
                return !item.isEmpty();
            },
            kTimeoutMs);
        return item;
    }

    bool show(MenuBarIconStyle style, bool active)
    {
        m_host.write(style.rawValue().toLatin1() + (active ? " active\n" : " inactive\n"));
        return heard("shown");
    }

    QVariant property(const QString& item, const QString& name)
    {
        const QDBusMessage reply = m_bus.call(item, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                              {kItemInterface, name});
        return reply.arguments().value(0).value<QDBusVariant>().variant();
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
    test::XvfbDisplay m_display;
    test::DBusMockBus m_bus;
    QTemporaryDir m_data;
    QProcess m_host;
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
