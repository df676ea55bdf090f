/*
 * Feeds a settings address and a list of desktop names to the opener's lookup and compares the
 * command it returns. Each data row holds an address, a colon-separated desktop list and the
 * expected program with its arguments, where an empty optional means that no command fits.
 */
#include "platform/linux/DesktopUrlOpener.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

// Lets the optional list be stored in a QVariant, which the test table and QFETCH both need.
Q_DECLARE_METATYPE(std::optional<QStringList>)

// Which program shows the battery settings page on which desktop; nothing is started here.
class DesktopUrlOpenerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void findsTheDesktopsPowerSettings_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("desktops");
        QTest::addColumn<std::optional<QStringList>>("command");
        const QString battery = QStringLiteral("x-apple.systempreferences:com.apple.preference.battery");
        // The list splits into "ubuntu" and "GNOME"; the first name has no command of its own and
        // must not end the search.
        QTest::newRow("GNOME after a vendor name") << battery << QStringLiteral("ubuntu:GNOME")
                                                   << std::optional<QStringList>(QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("power")});
        QTest::newRow("KDE") << battery << QStringLiteral("KDE")
                             << std::optional<QStringList>(QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_powerdevilprofilesconfig")});
        QTest::newRow("XFCE") << battery << QStringLiteral("XFCE")
                              << std::optional<QStringList>(QStringList{QStringLiteral("xfce4-power-manager-settings")});
        QTest::newRow("unknown desktop") << battery << QStringLiteral("sway") << std::optional<QStringList>();
        QTest::newRow("no desktop") << battery << QString() << std::optional<QStringList>();
        // GNOME does have a battery command, so in this row and the next only the address can be
        // the reason for finding none.
        QTest::newRow("another page") << QStringLiteral("x-apple.systempreferences:com.apple.preference.security")
                                      << QStringLiteral("GNOME") << std::optional<QStringList>();
        QTest::newRow("a web page") << QStringLiteral("https://example.org/") << QStringLiteral("GNOME") << std::optional<QStringList>();
    }
    void findsTheDesktopsPowerSettings()
    {
        QFETCH(QString, address);
        QFETCH(QString, desktops);
        QFETCH(std::optional<QStringList>, command);
        // SkipEmptyParts turns a text without names into an empty list; a plain split would give
        // one empty name.
        QCOMPARE(DesktopUrlOpener::settingsCommand(QUrl(address), desktops.split(u':', Qt::SkipEmptyParts)), command);
    }
};

QUELVAR_TEST(DesktopUrlOpenerTest);
#include "DesktopUrlOpenerTest.moc"
