/*
 * Checks that the login item's state comes from the system, and that a successful switch clears
 * the stored re-registration flag while a refused one keeps it. Each test joins stored defaults,
 * simulated login items and the service, then compares what the service answers with what is left
 * in the defaults.
 */
#include "foundation/UserDefaults.h"
#include "platform/sim/SimLoginItems.h"
#include "services/LoginItemService.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

class LoginItemServiceTest : public QObject {
    Q_OBJECT

private:
    // Converts the Latin-1 key once, on first use, so every test reads and writes the flag under
    // the service's own key.
    static const QString& flag()
    {
        static const QString key = QString::fromLatin1(LoginItemService::kReregisterKey);
        return key;
    }

private Q_SLOTS:
    void readsTheSystemOnEveryCall()
    {
        UserDefaults defaults;
        SimLoginItems items;
        // Built before the registration changes, so an answer remembered from construction or from
        // the first call would fail the second check.
        LoginItemService service(defaults, items);
        QVERIFY(!service.isEnabled());
        items.setRegistered(true);
        QVERIFY(service.isEnabled());
    }

    // A successful switch, on or off, is the user's decision and ends a pending re-registration.
    void switchingClearsThePendingReregistration_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void switchingClearsThePendingReregistration()
    {
        QFETCH(bool, enabled);
        UserDefaults defaults;
        defaults.setBool(flag(), true);
        SimLoginItems items;
        // Starts from the opposite state, so the switch has something to change in both rows.
        items.setRegistered(!enabled);
        LoginItemService service(defaults, items);
        int failures = 0;
        QVERIFY(service.setEnabled(enabled, [&](bool, const QString&) { ++failures; }));
        QCOMPARE(service.isEnabled(), enabled);
        QCOMPARE(failures, 0);
        // The key must be gone altogether; a stored false would still fail here.
        QVERIFY(!defaults.contains(flag()));
    }

    // The switch springs back: the failure handler hears once what was asked for and why, and the
    // pending re-registration stays.
    void aRefusedSwitchReportsAndChangesNothing_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void aRefusedSwitchReportsAndChangesNothing()
    {
        QFETCH(bool, enabled);
        UserDefaults defaults;
        defaults.setBool(flag(), true);
        SimLoginItems items;
        items.setRegistered(!enabled);
        // Both directions are made to fail, since the "on" row meets only the first error and the
        // "off" row only the second.
        items.setRegisterError(QStringLiteral("read-only folder"));
        items.setUnregisterError(QStringLiteral("read-only folder"));
        LoginItemService service(defaults, items);
        QList<std::pair<bool, QString>> failures;
        QVERIFY(!service.setEnabled(enabled, [&](bool requested, const QString& error) { failures.append({requested, error}); }));
        // Comparing the whole list proves a single call. For the "on" row it holds true, the state
        // asked for and not the one still in force, together with the system's error text.
        QCOMPARE(failures, (QList<std::pair<bool, QString>>{{enabled, QStringLiteral("read-only folder")}}));
        QCOMPARE(service.isEnabled(), !enabled);
        // The optional tells a flag that is still true from one that was removed or set to false.
        QCOMPARE(defaults.boolValue(flag()), std::optional(true));
    }
};

QUELVAR_TEST(LoginItemServiceTest);
#include "LoginItemServiceTest.moc"
