#include "MockTrayPanel.h"
#include "core/Localization.h"
#include "models/Duration.h"
#include "support/TestRegistry.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QTest>

using namespace quelvar;

namespace {

const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
constexpr int kTimeoutMs = test::MockTrayPanel::kTimeoutMs;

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

// The program's status item with its menu in a process of its own, on a panel of the test's own.
class MenuSession {
public:
    bool start()
    {
        return m_panel.start() && m_panel.startHost(QStringLiteral(QUELVAR_TRAY_MENU_HOST), m_panel.hostEnvironment())
            && m_panel.heard("ready");
    }

    bool command(const QByteArray& line)
    {
        m_panel.tell(line);
        return m_panel.heard("done");
    }

    QString registeredItem() { return m_panel.registeredItem(); }

    // The item's whole menu as GetLayout gives it, described line by line; the call that a panel
    // makes first, without AboutToShow. `revision`, when given, receives the layout's revision.
    QStringList layout(const QString& item, uint* revision = nullptr)
    {
        const QString path = menuPath(item);
        if (path.isEmpty())
            return {QStringLiteral("no menu")};
        const QDBusMessage reply =
            m_panel.bus().call(item, path, kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            return {QStringLiteral("no layout: ") + reply.errorMessage()};
        if (revision)
            *revision = reply.arguments().at(0).toUInt();
        QStringList lines;
        describe(reply.arguments().at(1).value<QDBusArgument>(), -1, lines);
        return lines;
    }

    // The panel is about to show the menu, as xfce4-panel says it (and never that it closed it);
    // true when the item answered.
    bool aboutToShow(const QString& item)
    {
        const QDBusMessage reply = m_panel.bus().call(item, menuPath(item), kMenuInterface, QStringLiteral("AboutToShowGroup"),
                                                      {QVariant::fromValue(QList<int>{0})});
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // Counts the item's layout announcements from now on, as a panel hears them; false when the
    // bus refused the match.
    bool listenForLayoutUpdates(const QString& item, QObject& counter)
    {
        return m_panel.bus().connection().connect(item, menuPath(item), kMenuInterface, QStringLiteral("LayoutUpdated"), &counter,
                                                  SLOT(layoutUpdated(uint, int)));
    }

private:
    QString menuPath(const QString& item)
    {
        const QDBusMessage property = m_panel.readProperty(item, QStringLiteral("Menu"));
        return property.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    }

public:

private:
    test::MockTrayPanel m_panel;
};

// The layout announcements a panel hears.
class LayoutUpdates : public QObject {
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void layoutUpdated(uint, int) { ++count; }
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

    void aChangeIsAnnouncedOnce_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("change");
        QTest::addColumn<QString>("shows");
        QTest::newRow("a session starts") << QByteArray() << QByteArray("start 3600") << QStringLiteral("menu.cancel_timer");
        QTest::newRow("the session stops") << QByteArray("start 3600") << QByteArray("stop") << QStringLiteral("menu.sleep_for");
        QTest::newRow("the language switches") << QByteArray() << QByteArray("language cs") << QStringLiteral("menu.quit");
        // The session, the screen saver held off, and the answers they ask for.
        QTest::newRow("a profile starts") << QByteArray() << QByteArray("profile Presentation") << QStringLiteral("menu.deactivate");
    }
    // A panel reads the whole menu again for each layout it hears of: a change to the menu, however
    // many items it adds and removes, and whatever the fresh readings and answers it sets off
    // change after it, is announced once.
    void aChangeIsAnnouncedOnce()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, change);
        QFETCH(QString, shows);
        MenuSession session;
        QVERIFY2(session.start(), "no virtual display, bus or tray host");
        const QString item = session.registeredItem();
        QVERIFY2(!item.isEmpty(), "the item was not registered with the panel");
        QVERIFY(session.command("language en"));
        if (!before.isEmpty())
            QVERIFY(session.command(before));
        QTRY_VERIFY_WITH_TIMEOUT(session.layout(item).contains(text("menu.quit")), kTimeoutMs);
        const QStringList was = session.layout(item);

        LayoutUpdates heard;
        QVERIFY(session.listenForLayoutUpdates(item, heard));
        QVERIFY(session.command(change));
        if (change.startsWith("language"))
            Localization::updateBundle(AppLanguage::cs);
        // The item's reply comes after the signals it sent before it.
        QTRY_VERIFY_WITH_TIMEOUT(session.layout(item) != was, kTimeoutMs);
        QVERIFY(session.command("settle"));
        QVERIFY(session.layout(item).join(QLatin1Char('\n')).contains(text(shows.toLatin1().constData())));
        QCoreApplication::processEvents();
        qInfo("%s: %d layout announcements", QTest::currentDataTag(), heard.count);
        QVERIFY2(heard.count == 1, qPrintable(QStringLiteral("%1 layout announcements").arg(heard.count)));
    }

    // A panel that says it is about to show the menu and never that it closed it: the menu follows
    // the state all the same, and an opening with nothing changed leaves the layout as it was (the
    // panel draws what it read; a new revision would make it draw again).
    void exportedMenuFollowsTheStateAfterAnOpeningWithoutClose()
    {
        MenuSession session;
        QVERIFY2(session.start(), "no virtual display, bus or tray host");
        const QString item = session.registeredItem();
        QVERIFY2(!item.isEmpty(), "the item was not registered with the panel");
        QVERIFY(session.command("language en"));
        QTRY_VERIFY_WITH_TIMEOUT(session.layout(item).contains(text("menu.quit")), kTimeoutMs);
        QVERIFY(session.aboutToShow(item));

        QVERIFY(session.command("start 3600"));
        QTRY_VERIFY_WITH_TIMEOUT(session.layout(item).contains(text("menu.cancel_timer")), kTimeoutMs);
        uint before = 0;
        const QStringList shown = session.layout(item, &before);
        QVERIFY(session.aboutToShow(item));
        QVERIFY(session.command("settle"));
        uint after = 0;
        QCOMPARE(session.layout(item, &after), shown);
        QCOMPARE(after, before);

        QVERIFY(session.command("stop"));
        QTRY_VERIFY_WITH_TIMEOUT(!session.layout(item).contains(text("menu.cancel_timer")), kTimeoutMs);
    }
};

QUELVAR_TEST(TrayMenuExportTest);
#include "TrayMenuExportTest.moc"
