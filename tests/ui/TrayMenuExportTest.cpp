#include "core/Localization.h"
#include "models/Duration.h"
#include "support/DBusMockBus.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"
#include "support/XvfbDisplay.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

using namespace quelvar;

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
// Generous: CI runs this on two busy cores with sanitizers.
constexpr int kTimeoutMs = 30000;

// One entry of an exported menu as a panel reads it: "---" for a separator, else its label, then
// " (disabled)" and " >" (a submenu) as they apply, and " [keys]" for a shortcut it would show; a
// submenu's entries follow, indented by two spaces. Hidden entries are left out.
void describe(const QDBusArgument& node, int depth, QStringList& lines)
{
    int id = 0;
    QVariantMap properties;
    QList<QDBusArgument> children;
    node.beginStructure();
    node >> id >> properties;
    node.beginArray();
    while (!node.atEnd()) {
        QDBusVariant child;
        node >> child;
        children.append(child.variant().value<QDBusArgument>());
    }
    node.endArray();
    node.endStructure();

    if (depth >= 0 && properties.value(QStringLiteral("visible"), true).toBool()) {
        QString line = QString(depth * 2, QLatin1Char(' '));
        if (properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")) {
            line += QStringLiteral("---");
        } else {
            line += properties.value(QStringLiteral("label")).toString();
            if (!properties.value(QStringLiteral("enabled"), true).toBool())
                line += QStringLiteral(" (disabled)");
            if (properties.value(QStringLiteral("children-display")).toString() == QLatin1String("submenu"))
                line += QStringLiteral(" >");
            if (properties.contains(QStringLiteral("shortcut")))
                line += QStringLiteral(" [keys]");
        }
        lines.append(line);
    }
    for (const QDBusArgument& child : children)
        describe(child, depth + 1, lines);
}

// The program's status item with its menu in a process of its own, on a virtual display and a
// private session bus where a mocked panel hosts StatusNotifierItems.
class MenuSession {
public:
    bool start()
    {
        if (!m_display.isValid() || !m_bus.isValid() || !m_bus.startObject(kWatcher, kWatcherPath, kWatcher))
            return false;
        m_bus.mock(kWatcher, kWatcherPath, QStringLiteral("AddProperty"),
                   {kWatcher, QStringLiteral("IsStatusNotifierHostRegistered"), QVariant::fromValue(QDBusVariant(true))});
        m_bus.mock(kWatcher, kWatcherPath, QStringLiteral("AddProperty"),
                   {kWatcher, QStringLiteral("ProtocolVersion"), QVariant::fromValue(QDBusVariant(0))});
        m_bus.mock(kWatcher, kWatcherPath, QStringLiteral("AddMethod"),
                   {kWatcher, QStringLiteral("RegisterStatusNotifierItem"), QStringLiteral("s"), QString(), QString()});
        QProcessEnvironment environment = m_bus.processEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_display.name());
        environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_host.setProcessEnvironment(environment);
        m_host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_host.start(QStringLiteral(QUELVAR_TRAY_MENU_HOST), {QStringLiteral("--bus"), m_bus.address()});
        return m_host.waitForStarted(kTimeoutMs) && heard("ready");
    }

    ~MenuSession()
    {
        m_host.closeWriteChannel();
        if (!m_host.waitForFinished(kTimeoutMs))
            m_host.kill();
    }

    bool command(const QByteArray& line)
    {
        m_host.write(line + '\n');
        return heard("done");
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

    // The item's whole menu as GetLayout gives it, described line by line; the call that a panel
    // makes first, without AboutToShow.
    QStringList layout(const QString& item)
    {
        const QDBusMessage property = m_bus.call(item, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                 QStringLiteral("Get"), {kItemInterface, QStringLiteral("Menu")});
        const QString path = property.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        if (path.isEmpty())
            return {QStringLiteral("no menu: ") + property.errorMessage()};
        const QDBusMessage reply =
            m_bus.call(item, path, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return {QStringLiteral("no layout: ") + reply.errorMessage()};
        QStringList lines;
        describe(reply.arguments().at(1).value<QDBusArgument>(), -1, lines);
        return lines;
    }

private:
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

    test::XvfbDisplay m_display;
    test::DBusMockBus m_bus;
    QProcess m_host;
};

// The text of `key` in the language selected in this process.
QString text(const char* key)
{
    return L(QString::fromLatin1(key));
}

} // namespace

// The menu the status item exports to a StatusNotifierItem panel, read as a panel that never sends
// AboutToShow reads it: the whole menu is there from the start, in the program's language, and
// follows the state without an opening.
class TrayMenuExportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Localization::updateBundle(AppLanguage::en); }

    void exportedMenuIsWholeWithoutAboutToShow_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("English") << AppLanguage::en;
        QTest::newRow("Czech") << AppLanguage::cs;
    }
    void exportedMenuIsWholeWithoutAboutToShow()
    {
        QFETCH(AppLanguage, language);
        MenuSession session;
        QVERIFY2(session.start(), "no virtual display, bus or tray host");
        const QString item = session.registeredItem();
        QVERIFY2(!item.isEmpty(), "the item was not registered with the panel");
        QVERIFY(session.command("language " + rawValue(language).toLatin1()));
        Localization::updateBundle(language);

        QStringList sleepFor{text("menu.sleep_for") + QStringLiteral(" >")};
        for (const Duration& duration : Duration::menuPresets())
            sleepFor.append(QStringLiteral("  ") + duration.menuTitle());
        sleepFor += QStringList{QStringLiteral("  ---"), QStringLiteral("  ") + text("menu.sleep_until")};
        const QStringList tail{QStringLiteral("---"), text("menu.settings"), text("menu.about"), text("menu.report_bug"),
                               text("menu.check_for_updates"), QStringLiteral("---"), text("menu.quit")};
        QTRY_COMPARE_WITH_TIMEOUT(session.layout(item), sleepFor + tail, kTimeoutMs);

        // A session starts: the panel's next read shows it, still without an opening.
        QVERIFY(session.command("start 3600"));
        const QStringList active{L(QStringLiteral("menu.active_remaining"), QStringLiteral("1h")) + QStringLiteral(" (disabled)"),
                                 text("reason.timer") + QStringLiteral(" (disabled)"), QStringLiteral("---"), text("menu.cancel_timer"),
                                 text("menu.extend") + QStringLiteral(" >"), QStringLiteral("  ") + text("menu.extend.15min"),
                                 QStringLiteral("  ") + text("menu.extend.1h"), QStringLiteral("---")};
        QTRY_COMPARE_WITH_TIMEOUT(session.layout(item), active + sleepFor + tail, kTimeoutMs);

        QVERIFY(session.command("stop"));
        QTRY_COMPARE_WITH_TIMEOUT(session.layout(item), sleepFor + tail, kTimeoutMs);
    }
};

QUELVAR_TEST(TrayMenuExportTest);
#include "TrayMenuExportTest.moc"
