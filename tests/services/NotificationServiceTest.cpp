/*
 * Drives a NotificationService on a simulated platform and reads back what reached the simulated
 * desktop, the settings store, the log and the status message that stands in for a notification. A
 * service is built first, then setup() asks for the permission, and the answer arrives only when
 * the event loop turns. test::drainPostedEvents() therefore marks the step between "asked" and
 * "answered", and between sending a notice and its text appearing in the menu. What the simulator
 * is to answer must be configured before setup() or announced as a change later. The language is
 * shared by the whole process, so it is put back after each test.
 */
#include "core/Localization.h"
#include "foundation/UserDefaults.h"
#include "platform/sim/SimPlatform.h"
#include "services/NotificationService.h"
#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace quelvar;

namespace {

// LogCapture::texts() filters by this category. The tests compare the whole list, so an additional
// line logged under it fails them as well as a missing one.
const QString category = QStringLiteral("Notifications");

// The simulated machine and a service set up on it; `authorise()` lets the permission arrive.
struct Fixture {
    // Declared before the service because members are initialised in this order and destroyed in
    // reverse: the service is built from the platform and must be gone before it.
    SimPlatform sim;
    std::unique_ptr<NotificationService> service = std::make_unique<NotificationService>(sim.platform());

    // Asks for the permission but does not let the answer in, so a test can act in the time
    // between. Calling code drains the event loop itself when it wants the answer.
    NotificationService& start()
    {
        service->setup();
        return *service;
    }
    // The drain delivers whatever answer the simulator was told to give. A test that configured a
    // refusal first gets a service that has been refused, in spite of the name.
    NotificationService& startAuthorised()
    {
        start();
        test::drainPostedEvents();
        return *service;
    }
};

} // namespace

// QTest runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows.
class NotificationServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this after each test function and each data row, also after a failed comparison
    // has returned early. A test may thus switch the language without restoring it.
    void cleanup()
    {
        Localization::setPseudoLocalization(false);
        Localization::updateBundle(AppLanguage::en);
    }

    // Refused or failed: nothing reaches the desktop, and the menu shows the last text from the
    // next turn of the event loop on.
    void withoutPermissionTheLastBodyBecomesTheStatusMessage_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("error"); // empty: none
        QTest::addColumn<QString>("logLine");
        // Both rows end without permission and with the same fallback. They differ in whether an
        // error came with the answer, and that decides which of the two log lines is written.
        QTest::newRow("refused") << false << QString()
                                 << QStringLiteral("Notification authorization denied by user — using fallback status messages");
        QTest::newRow("no server") << false << QStringLiteral("nobody answers")
                                   << QStringLiteral("Notification authorization failed: nobody answers");
    }
    void withoutPermissionTheLastBodyBecomesTheStatusMessage()
    {
        QFETCH(bool, granted);
        QFETCH(QString, error);
        QFETCH(QString, logLine);
        Fixture f;
        // Set before start(), because setup() asks at once. An empty column becomes nullopt so
        // that "no error" is not passed on as an error with an empty text.
        f.sim.notifications.setAuthorization(granted, error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        // Opened before the service starts, since the line is logged while the answer is handled.
        test::LogCapture log;
        auto& service = f.start();
        test::drainPostedEvents();
        // Created after the answer has been handled, so the count covers the two notices below and
        // nothing from the start.
        QSignalSpy changed(&service, &NotificationService::lastStatusMessageChanged);

        service.send(QStringLiteral("timer-expired"), QStringLiteral("Quelvar"), QStringLiteral("first"));
        service.send(QStringLiteral("battery-denied"), QStringLiteral("Quelvar"), QStringLiteral("second"));
        // send() returns before the text is set: the status message changes from the event loop,
        // so a caller sees no change in the middle of its own work.
        QCOMPARE(service.lastStatusMessage(), std::nullopt);
        test::drainPostedEvents();

        QCOMPARE(service.lastStatusMessage(), std::optional<QString>(QStringLiteral("second")));
        QCOMPARE(service.lastStatusMessageText(), QStringLiteral("second"));
        // Two notices give two changes. They are not merged into one, although both were waiting
        // in the same turn and only the second text remains.
        QCOMPARE(changed.count(), 2);
        QVERIFY(f.sim.notifications.requests().isEmpty());
        QCOMPARE(service.isAuthorized(), granted && error.isEmpty());
        QCOMPARE(log.texts(category), logLine.isEmpty() ? QStringList() : QStringList{logLine});
    }

    // Notices raised while the program starts, before the permission is answered (also before
    // the service asked), wait for the answer: a server that answers shows them, a later one of
    // an identifier in the earlier's stead; only where none answers does the menu get the last.
    void noticesBeforeThePermissionsAnswerWaitForIt_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("a server answers") << true;
        QTest::newRow("no server") << false;
    }
    void noticesBeforeThePermissionsAnswerWaitForIt()
    {
        QFETCH(bool, granted);
        Fixture f;
        f.sim.notifications.setAuthorization(granted, granted ? std::nullopt : std::optional<QString>(QStringLiteral("nobody answers")));
        // Taken from the fixture directly, without start(), so that the first notice below is sent
        // before setup() has asked for anything.
        NotificationService& service = *f.service;
        service.send(QStringLiteral("url-scheme-error"), QStringLiteral("Quelvar"), QStringLiteral("early"));
        f.start();
        service.send(QStringLiteral("timer-expired"), QStringLiteral("Quelvar"), QStringLiteral("timer"));
        // Has the identifier of the first notice, which is still held. It replaces that one and
        // takes its place at the end, so the order becomes "timer", "late" and not "late",
        // "timer".
        service.send(QStringLiteral("url-scheme-error"), QStringLiteral("Quelvar"), QStringLiteral("late"));
        // While the answer is outstanding a held notice must be in neither place: not on the
        // desktop, which has not agreed, and not in the menu, which might prove unnecessary.
        QVERIFY(f.sim.notifications.requests().isEmpty());
        QCOMPARE(service.lastStatusMessage(), std::nullopt);

        test::drainPostedEvents();
        QStringList delivered;
        // requests() keeps each notice handed to the desktop in order, even one replaced later, so
        // a delivered "early" would be seen here.
        for (const NotificationRequest& request : f.sim.notifications.requests())
            delivered << request.body;
        QCOMPARE(delivered, granted ? (QStringList{QStringLiteral("timer"), QStringLiteral("late")}) : QStringList());
        // With no server the held notices collapse into one text, because the menu has room for
        // the last only: "late" of "timer" and "late".
        QCOMPARE(service.lastStatusMessage(), granted ? std::nullopt : std::optional<QString>(QStringLiteral("late")));

        // Answered once: later notices go at once.
        service.send(QStringLiteral("timer-expired"), QStringLiteral("Quelvar"), QStringLiteral("after"));
        // Checked without a drain: with permission the notice is handed over inside send(). Two
        // held notices and this one make 3; without a server the list stays empty.
        QCOMPARE(f.sim.notifications.requests().size(), granted ? 3 : 0);
    }

    // What the program shows is kept in the settings store as it comes and goes; quitting takes
    // it off the screen, and the start after a killed run takes off what that run left.
    void shownNotificationsGoWithTheProgram()
    {
        // The simulator and the store are built outside a Fixture because several services use
        // them one after the other, as successive runs of the program would.
        SimPlatform sim;
        UserDefaults defaults;
        const QString key(NotificationService::shownNotificationsKey);
        // A missing key reads as an empty list here. The checks that the key itself is gone use
        // contains() instead.
        const auto stored = [&] { return defaults.stringArray(key).value_or(QStringList()); };
        {
            // Leaving this scope destroys the service without aboutToQuit having been raised,
            // which stands for a killed run: the destructor leaves both the notification and the
            // stored list as they are.
            NotificationService killed(sim.platform(), defaults);
            killed.setup();
            test::drainPostedEvents();
            killed.send(QStringLiteral("guardian-reminder"), QStringLiteral("Quelvar"), QStringLiteral("2 h"),
                        QString(NotificationService::guardianReminderCategory));
            killed.send(QStringLiteral("timer-expired"), QStringLiteral("Quelvar"), QStringLiteral("done"));
            // What is stored are names with the prefix "sim:", not the bare identifiers given to
            // send(). They come back in the same form in removedLeftovers() at the next start.
            QCOMPARE(stored(), (QStringList{QStringLiteral("sim:guardian-reminder"), QStringLiteral("sim:timer-expired")}));
            // Closed from the desktop's side. The stored list must follow at once, without a turn
            // of the event loop, or a run killed now would leave a name with no notification.
            sim.notifications.close(QStringLiteral("timer-expired"));
            QCOMPARE(stored(), QStringList{QStringLiteral("sim:guardian-reminder")});
        }
        // The reminder outlived its service, which is the precondition for the clean-up checked
        // next.
        QCOMPARE(sim.notifications.shown().size(), 1);

        test::LogCapture log;
        NotificationService next(sim.platform(), defaults);
        // The leftovers go in setup() itself, before the permission is answered, so no drain
        // stands before the checks. The key is removed, not left behind with an empty list.
        next.setup();
        QCOMPARE(sim.notifications.removedLeftovers(), QStringList{QStringLiteral("sim:guardian-reminder")});
        QVERIFY(sim.notifications.shown().isEmpty());
        QVERIFY(!defaults.contains(key));
        QCOMPARE(log.texts(category), QStringList{QStringLiteral("Closing the notifications an earlier run left on the screen: 1")});

        test::drainPostedEvents();
        next.send(QStringLiteral("timer-expired"), QStringLiteral("Quelvar"), QStringLiteral("done"));
        QCOMPARE(stored(), QStringList{QStringLiteral("sim:timer-expired")});
        // aboutToQuit is a private signal, so it is raised by name. The direct connection runs the
        // connected code before the call returns, and the application object itself carries on for
        // the other tests.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QVERIFY(sim.notifications.shown().isEmpty());
        QVERIFY(!defaults.contains(key));

        // A stored value of another type names nothing that can be found: it is dropped.
        defaults.setString(key, QStringLiteral("sim:timer-expired"));
        NotificationService afterAForeignValue(sim.platform(), defaults);
        afterAForeignValue.setup();
        // Still the one name from the second start: the text stored in place of a list was not
        // handed over, although it looks like a valid name.
        QCOMPARE(sim.notifications.removedLeftovers().size(), 1);
        QVERIFY(!defaults.contains(key));
    }

    void aNotificationReplacesTheOneWithItsIdentifier()
    {
        Fixture f;
        auto& service = f.startAuthorised();
        QVERIFY(service.isAuthorized());
        service.send(QStringLiteral("lpm-suggestion"), QStringLiteral("T1"), QStringLiteral("B1"), QStringLiteral("LPM_SUGGESTION"));
        service.send(QStringLiteral("lpm-suggestion"), QStringLiteral("T2"), QStringLiteral("B2"), QStringLiteral("LPM_SUGGESTION"));
        service.send(QStringLiteral("timer-expired"), QStringLiteral("Quelvar"), QStringLiteral("B3"));
        // The second notice with the same identifier supplies title and body, and only one entry
        // remains for it. A notice sent without a category carries an empty one.
        const QList<NotificationRequest> shown{
            {QStringLiteral("lpm-suggestion"), QStringLiteral("T2"), QStringLiteral("B2"), QStringLiteral("LPM_SUGGESTION"), true},
            {QStringLiteral("timer-expired"), QStringLiteral("Quelvar"), QStringLiteral("B3"), QString(), true},
        };
        QCOMPARE(f.sim.notifications.shown(), shown);
        test::drainPostedEvents();
        // Drained first, because a text for the menu would only appear after a turn of the event
        // loop. A notice that was shown must not turn up there too.
        QCOMPARE(service.lastStatusMessage(), std::nullopt);
    }

    // A later notice about the same matter takes the earlier ones off the screen, whatever their
    // identifiers; notices about other matters stay. Each row sends its notices in order (each
    // body is its identifier) and names what the desktop shows at the end.
    void aNoticeTakesOffTheNoticesItContradicts_data()
    {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("shown");
        // Splits a row's text at the spaces, so "a b" stands for two notices sent in that order.
        const auto list = [](const char* text) { return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts); };
        // Contradiction works in both directions here: the resume takes off the first stop, then
        // the second stop takes off the resume, which leaves one of three.
        QTest::newRow("stopped, resumed on the charger, stopped again")
            << list("battery-soft-limit battery-resumed battery-soft-limit") << list("battery-soft-limit");
        QTest::newRow("a warning, then the stop") << list("battery-predictive battery-hard-limit") << list("battery-hard-limit");
        QTest::newRow("refused, then resumed") << list("battery-denied battery-resumed") << list("battery-resumed");
        QTest::newRow("resumed, then the time is up") << list("battery-resumed timer-expired") << list("timer-expired");
        // One notice can take off several with different identifiers: the last one removes both
        // the heat warning and the stop.
        QTest::newRow("hot, then cooled down and resumed") << list("thermal-throttle battery-hard-limit thermal-resumed")
                                                        << list("thermal-resumed");
        QTest::newRow("resumed after cooling, then hot again") << list("thermal-resumed thermal-throttle") << list("thermal-throttle");
        // The counterpart of the cooling row: resuming on the charger says nothing about heat, so
        // the heat warning stays and both remain.
        QTest::newRow("still hot when the charger resumes") << list("thermal-throttle battery-resumed")
                                                         << list("thermal-throttle battery-resumed");
        QTest::newRow("the sleep stalled") << list("emergency-terminated emergency-sleep emergency-stalled") << list("emergency-stalled");
        // Of five notices only battery-soft-limit goes, taken off by battery-resumed. The
        // remaining four keep their order.
        QTest::newRow("other matters stay") << list("login-blocked battery-soft-limit url-scheme-error guardian-reminder battery-resumed")
                                          << list("login-blocked url-scheme-error guardian-reminder battery-resumed");
    }
    void aNoticeTakesOffTheNoticesItContradicts()
    {
        QFETCH(QStringList, sent);
        QFETCH(QStringList, shown);
        Fixture f;
        auto& service = f.startAuthorised();
        for (const QString& id : std::as_const(sent))
            service.send(id, QStringLiteral("Quelvar"), id);
        QStringList onScreen;
        for (const NotificationRequest& request : f.sim.notifications.shown())
            onScreen << request.body;
        QCOMPARE(onScreen, shown);
        // Each notice did reach the desktop, and the contradicted ones were taken off afterwards.
        // Once the permission is there, nothing is held back.
        QCOMPARE(f.sim.notifications.requests().size(), sent.size());
    }

    // Notices held while the program starts: one that a later one contradicts is never shown.
    void aHeldNoticeThatALaterOneContradictsIsNotShown()
    {
        Fixture f;
        NotificationService& service = *f.service;
        // Sent before setup(), so these three wait in the service until the permission is
        // answered.
        service.send(QStringLiteral("battery-soft-limit"), QStringLiteral("Quelvar"), QStringLiteral("stopped"));
        service.send(QStringLiteral("login-blocked"), QStringLiteral("Quelvar"), QStringLiteral("login"));
        service.send(QStringLiteral("battery-resumed"), QStringLiteral("Quelvar"), QStringLiteral("resumed"));
        f.startAuthorised();
        QStringList delivered;
        // Reads requests() and not shown(): a notice that appeared briefly and was then taken off
        // would still be listed, and "stopped" must not have appeared at all.
        for (const NotificationRequest& request : f.sim.notifications.requests())
            delivered << request.body;
        QCOMPARE(delivered, (QStringList{QStringLiteral("login"), QStringLiteral("resumed")}));
    }

    // A withdrawn notice leaves the screen and, where it went to the menu instead, the menu;
    // another notice stays in either place.
    void aWithdrawnNoticeLeavesTheScreenAndTheMenu()
    {
        Fixture f;
        auto& service = f.startAuthorised();
        const QString noTray(NotificationService::noTrayIdentifier);
        service.sendNoTray();
        service.send(QStringLiteral("login-blocked"), QStringLiteral("Quelvar"), QStringLiteral("other"));
        // Takes effect inside the call, so no drain is needed before looking at the screen. The
        // other notice must survive it.
        service.withdraw(noTray);
        QCOMPARE(f.sim.notifications.shown().size(), 1);
        QCOMPARE(f.sim.notifications.shown().constFirst().identifier, QStringLiteral("login-blocked"));

        // Announces that the permission was lost while the program runs. The service asks again,
        // and its answer needs the drain below before notices go to the menu.
        f.sim.notifications.changeAuthorization(false, QStringLiteral("no notification server answers"));
        test::drainPostedEvents();
        service.sendNoTray();
        // Withdrawn before the event loop has turned, while the text is still on its way to the
        // menu. The drain that follows must not bring it back.
        service.withdraw(noTray);
        test::drainPostedEvents();
        QCOMPARE(service.lastStatusMessage(), std::nullopt);
        service.send(QStringLiteral("login-blocked"), QStringLiteral("Quelvar"), QStringLiteral("other"));
        // Nothing of this identifier is waiting now. Withdrawing it must not clear a text that
        // belongs to another notice.
        service.withdraw(noTray);
        test::drainPostedEvents();
        QCOMPARE(service.lastStatusMessage(), std::optional<QString>(QStringLiteral("other")));
    }

    // Not shown after all: said once in the log, and the menu has the text.
    void aFailedDeliveryShowsInTheMenu()
    {
        Fixture f;
        auto& service = f.startAuthorised();
        // Set after the permission was granted, so the service regards itself as authorised and
        // learns of the trouble only from the delivery.
        f.sim.notifications.setDeliveryError(QStringLiteral("server gone"));
        test::LogCapture log;
        service.send(QStringLiteral("login-blocked"), QStringLiteral("Quelvar"), QStringLiteral("body"));
        test::drainPostedEvents();
        QCOMPARE(log.texts(category), QStringList{QStringLiteral("Failed to deliver notification 'login-blocked': server gone")});
        QCOMPARE(service.lastStatusMessage(), std::optional<QString>(QStringLiteral("body")));
    }

    // A notification server that starts after the program, stops and starts again: each notice
    // goes to the server while one runs, and to the menu while none does.
    void noticesFollowAServerThatComesAndGoes()
    {
        Fixture f;
        f.sim.notifications.setAuthorization(false, QStringLiteral("no notification server answers"));
        auto& service = f.startAuthorised();
        // Drains after each notice so that a text meant for the menu has arrived. The identifier
        // is the same each time, so the body alone tells the notices apart.
        const auto sendAndSettle = [&](const QString& body) {
            service.send(QStringLiteral("timer-expired"), QStringLiteral("Quelvar"), body);
            test::drainPostedEvents();
        };
        sendAndSettle(QStringLiteral("before the server"));
        QCOMPARE(service.lastStatusMessageText(), QStringLiteral("before the server"));

        // The service asks for the permission again when it hears of the change. The new answer
        // counts only after the drain.
        f.sim.notifications.changeAuthorization(true);
        test::drainPostedEvents();
        sendAndSettle(QStringLiteral("to the first server"));
        f.sim.notifications.changeAuthorization(false, QStringLiteral("no notification server answers"));
        test::drainPostedEvents();
        sendAndSettle(QStringLiteral("between servers"));
        QCOMPARE(service.lastStatusMessageText(), QStringLiteral("between servers"));
        f.sim.notifications.changeAuthorization(true);
        test::drainPostedEvents();
        sendAndSettle(QStringLiteral("to the second server"));

        QStringList delivered;
        for (const auto& request : f.sim.notifications.requests())
            delivered << request.body;
        QCOMPARE(delivered, (QStringList{QStringLiteral("to the first server"), QStringLiteral("to the second server")}));
        // Delivering the last notice did not touch the status message: it keeps the text from the
        // time without a server.
        QCOMPARE(service.lastStatusMessageText(), QStringLiteral("between servers"));
        // One request from setup() and one for each of the three changes make 4.
        QCOMPARE(f.sim.notifications.authorizationRequests(), 4);

        // A service that is gone is not asked again.
        f.service.reset();
        // If the service were still subscribed, this change would make the count 5.
        f.sim.notifications.changeAuthorization(false);
        QCOMPARE(f.sim.notifications.authorizationRequests(), 4);
    }

    void formatsNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        // Empty entries and the second "A" are dropped first, leaving A, B, C, D. Three are named
        // and the rest counted, hence "+1"; the five distinct names below give "+2".
        QTest::newRow("duplicates and empties") << QStringList{"A", "B", "", "A", "C", "D"} << QStringLiteral("A, B, C +1");
        QTest::newRow("five") << QStringList{"A", "B", "C", "D", "E"} << QStringLiteral("A, B, C +2");
        QTest::newRow("three") << QStringList{"C", "B", "A"} << QStringLiteral("C, B, A");
        QTest::newRow("none") << QStringList{"", ""} << QString();
        // Control and direction characters are removed, but printable remains such as "[31m" stay.
        // The third name is empty once cleaned and is dropped, leaving no trailing comma.
        QTest::newRow("shown safely") << QStringList{"caf\x1b[31meinate\n", QString::fromUtf16(u"\u202Eevil"), "\x01"}
                                      << QStringLiteral("caf[31meinate, evil");
        // Duplicates are looked for after the cleaning: both names are "a" by then and count as
        // one.
        QTest::newRow("the same once made safe") << QStringList{"a\r\n", "a"} << QStringLiteral("a");
        // The limit includes the ellipsis: kLongestName - 1 letters and one ellipsis. It applies
        // per name, so the second name still follows in full.
        QTest::newRow("a long name is shortened") << QStringList{QString(10 * 1024, QLatin1Char('x')), "b"}
                                                  << QString(NotificationService::kLongestName - 1, QLatin1Char('x')) + QChar(0x2026)
                + QStringLiteral(", b");
    }
    void formatsNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QCOMPARE(NotificationService::formatNames(names), text);
    }

    // Whatever a caller built a notice from, the desktop and the menu get one safe paragraph.
    void titleAndBodyAreShownSafely_data()
    {
        QTest::addColumn<bool>("authorised");
        QTest::newRow("shown") << true;
        QTest::newRow("status message") << false;
    }
    void titleAndBodyAreShownSafely()
    {
        QFETCH(bool, authorised);
        Fixture f;
        f.sim.notifications.setAuthorization(authorised);
        auto& service = f.startAuthorised();
        // The title loses its direction override. In the body the line break "\r\n" becomes a
        // single space and the escape character goes, while its printable tail "[2J" remains.
        service.send(QStringLiteral("url-scheme-error"), QString::fromUtf16(u"Quel\u202Evar"),
                     QStringLiteral("line\r\nforged\x1b[2J") + QString(5000, QLatin1Char('y')));
        test::drainPostedEvents();
        const QString head = QStringLiteral("line forged[2J");
        // The head has 14 characters, so kLongestText - 15 letters and the ellipsis fill the limit
        // exactly. The limit thus applies to the cleaned text, with the ellipsis counted.
        const QString body = head + QString(NotificationService::kLongestText - head.size() - 1, QLatin1Char('y')) + QChar(0x2026);
        if (authorised) {
            QCOMPARE(f.sim.notifications.requests().size(), 1);
            QCOMPARE(f.sim.notifications.requests().constFirst().title, QStringLiteral("Quelvar"));
            QCOMPARE(f.sim.notifications.requests().constFirst().body, body);
        } else {
            // The menu receives the body only; the title is not part of the status message.
            QCOMPARE(service.lastStatusMessageText(), body);
        }
    }

    void noticesFillTheirTexts()
    {
        // Texts now appear as their key with the arguments in brackets, separated by "|". The
        // comparison thus checks which text and arguments were used, whatever the wording of a
        // language.
        Localization::setPseudoLocalization(true);
        Fixture f;
        auto& service = f.startAuthorised();
        service.sendEmergencySleep(7, {QStringLiteral("caffeinate"), QStringLiteral("backupd")});
        // Four names pass through the same shortening as formatNames(): three are listed and "+1"
        // stands for the fourth.
        service.sendEmergencyBlockersTerminated({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        service.sendThermalThrottle(ThermalState::serious);
        const QList<NotificationRequest> expected{
            {QStringLiteral("emergency-sleep"), QStringLiteral("Quelvar"),
             QStringLiteral("notification.emergency_sleep(7|caffeinate, backupd)"), QString(), true},
            {QStringLiteral("emergency-terminated"), QStringLiteral("Quelvar"),
             QStringLiteral("notification.emergency_terminated(a, b, c +1)"), QString(), true},
            {QStringLiteral("thermal-throttle"), QStringLiteral("notification.thermal_throttle.title"),
             QStringLiteral("notification.thermal_throttle.body(thermal.serious)"), QString(), true},
        };
        QCOMPARE(f.sim.notifications.requests(), expected);
        // A value outside the enumeration still produces a notice, with "?" where the name of the
        // state would be.
        service.sendThermalThrottle(static_cast<ThermalState>(9));
        QCOMPARE(f.sim.notifications.requests().last().body, QStringLiteral("notification.thermal_throttle.body(?)"));
    }

    // Every answer completes once, whether or not anything handles it.
    void responsesRunTheirActionAndComplete_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("withHandlers");
        QTest::addColumn<int>("continues");
        QTest::addColumn<int>("deactivates");
        QTest::addColumn<QList<QUrl>>("opened");
        const QList<QUrl> none;
        QTest::newRow("continue") << QStringLiteral("GUARDIAN_CONTINUE") << true << 1 << 0 << none;
        QTest::newRow("deactivate") << QStringLiteral("GUARDIAN_DEACTIVATE") << true << 0 << 1 << none;
        // With no handler set the button has no effect, yet the answer still has to be completed.
        QTest::newRow("deactivate, no handler") << QStringLiteral("GUARDIAN_DEACTIVATE") << false << 0 << 0 << none;
        // This button is handled by opening an address through the platform, not by a handler, so
        // both counters stay at 0.
        QTest::newRow("battery settings") << QStringLiteral("OPEN_BATTERY_SETTINGS") << true << 0 << 0
                                          << QList<QUrl>{QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.battery"))};
        QTest::newRow("plain click") << QStringLiteral("default") << true << 0 << 0 << none;
    }
    void responsesRunTheirActionAndComplete()
    {
        QFETCH(QString, action);
        QFETCH(bool, withHandlers);
        QFETCH(int, continues);
        QFETCH(int, deactivates);
        QFETCH(QList<QUrl>, opened);
        Fixture f;
        auto& service = f.startAuthorised();
        int continued = 0;
        int deactivated = 0;
        if (withHandlers) {
            service.onGuardianContinue = [&] { ++continued; };
            service.onGuardianDeactivate = [&] { ++deactivated; };
        }
        // The identifier is the same in each row, even for the settings button: the action alone
        // decides what happens. The effects are checked without a drain, since they happen inside
        // this call.
        f.sim.notifications.respond(QStringLiteral("guardian-reminder"), action);
        QCOMPARE(continued, continues);
        QCOMPARE(deactivated, deactivates);
        QCOMPARE(f.sim.urlOpener.opened(), opened);
        QCOMPARE(f.sim.notifications.completedResponses(), 1);
    }

    void aLanguageChangeRegistersTheButtonsInTheNewLanguage()
    {
        // Set explicitly because the titles below are compared with their English wording.
        Localization::updateBundle(AppLanguage::en);
        Fixture f;
        // No drain here: the buttons are registered during setup(), without waiting for the
        // permission.
        f.start();
        QCOMPARE(f.sim.notifications.categoryRegistrations(), 1);
        // Flattens each button to "category/action=title", so that one comparison covers the
        // order, the identifiers and the translated titles.
        const auto titles = [&] {
            QStringList list;
            for (const auto& registered : f.sim.notifications.categories()) {
                for (const auto& action : registered.actions)
                    list << registered.identifier + u'/' + action.identifier + u'=' + action.title;
            }
            return list;
        };
        QCOMPARE(titles(), (QStringList{QStringLiteral("GUARDIAN_REMINDER/GUARDIAN_CONTINUE=Keep Awake"),
                                        QStringLiteral("GUARDIAN_REMINDER/GUARDIAN_DEACTIVATE=Stop"),
                                        QStringLiteral("LPM_SUGGESTION/OPEN_BATTERY_SETTINGS=Open Power Settings"),
                                        QStringLiteral("NO_TRAY_HINT/NO_TRAY_DISMISS=Got It")}));
        // The first category's last action is GUARDIAN_DEACTIVATE, the button that stops keeping
        // awake.
        QCOMPARE(f.sim.notifications.categories().first().actions.last().option, NotificationAction::Option::destructive);

        Localization::updateBundle(AppLanguage::cs);
        QCOMPARE(f.sim.notifications.categoryRegistrations(), 2);
        // Only the titles are translated. The identifiers must stay the same in each language,
        // because answers are matched by them.
        QCOMPARE(titles(), (QStringList{QStringLiteral("GUARDIAN_REMINDER/GUARDIAN_CONTINUE=Nechat vzhůru"),
                                        QStringLiteral("GUARDIAN_REMINDER/GUARDIAN_DEACTIVATE=Ukončit"),
                                        QStringLiteral("LPM_SUGGESTION/OPEN_BATTERY_SETTINGS=Otevřít nastavení napájení"),
                                        QStringLiteral("NO_TRAY_HINT/NO_TRAY_DISMISS=Rozumím")}));

        // A service that is gone hears no more changes.
        f.service.reset();
        // Registers a third time only if the destroyed service were still listening for language
        // changes.
        Localization::updateBundle(AppLanguage::en);
        QCOMPARE(f.sim.notifications.categoryRegistrations(), 2);
    }

    // The permission's answer and the user's answers may come after the service is gone.
    void answersAfterTheServiceIsGoneAreDropped()
    {
        Fixture f;
        f.start();
        // Destroyed between asking and the answer, which is still waiting in the event loop. The
        // drain below then delivers it with no service to receive it.
        f.service.reset();
        test::drainPostedEvents();
        f.sim.notifications.respond(QStringLiteral("guardian-reminder"), QStringLiteral("GUARDIAN_CONTINUE"));
        // A living service completes each answer once, as checked above; with the service gone
        // nothing takes the answer, so the count stays at 0.
        QCOMPARE(f.sim.notifications.completedResponses(), 0);
    }
};

QUELVAR_TEST(NotificationServiceTest);
#include "NotificationServiceTest.moc"
