#pragma once

#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "models/ThermalState.h"
#include "platform/UserNotifications.h"

#include <QLatin1StringView>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quelvar {

class UrlOpener;
class UserDefaults;
struct Platform;

// The one way the program tells the user something outside its menu. Notifications go to the
// desktop's notification centre, each under a short kebab-case identifier (a later one with the
// same identifier replaces the earlier); two kinds carry buttons, whose presses come back here.
// When the user has not allowed notifications (on Linux: while no notification server runs), or
// the desktop fails to show one, the text of the last such becomes the status message the menu
// shows instead. A notice raised before the first answer to the permission (while the program
// starts) is held until that answer and then goes where it says. The permission is asked again
// whenever the desktop says it may have changed, so a notification server that starts later shows
// the next notice. When the program quits, its notifications are taken off the screen (their
// buttons would reach nobody); given a settings store, the service keeps there what it shows, so
// the next start takes off what a killed run left. A notice about the same matter as notices shown
// before (the charger resumed what the battery stopped, the machine cooled down) says what holds
// now: it takes those off the screen, so the desktop never shows a stop above a resume or the other
// way round (supersededBy). Every title and body is made
// safe to show here (ForeignText::forNotice), as names and other text from outside end up in
// them. Main thread only, except `send` and the notices built on it, which any thread may call
// while the service lives; logs under "Notifications".
class NotificationService final : public QObject {
    Q_OBJECT
    // Empty while there is none.
    Q_PROPERTY(QString lastStatusMessage READ lastStatusMessageText NOTIFY lastStatusMessageChanged)

public:
    static constexpr QLatin1StringView displayName{"Quelvar"};

    static constexpr QLatin1StringView guardianReminderIdentifier{"guardian-reminder"};
    static constexpr QLatin1StringView guardianReminderCategory{"GUARDIAN_REMINDER"};
    static constexpr QLatin1StringView guardianContinueAction{"GUARDIAN_CONTINUE"};
    static constexpr QLatin1StringView guardianDeactivateAction{"GUARDIAN_DEACTIVATE"};
    static constexpr QLatin1StringView lowPowerSuggestionCategory{"LPM_SUGGESTION"};
    static constexpr QLatin1StringView openBatterySettingsAction{"OPEN_BATTERY_SETTINGS"};
    // The notice that stands in for the first-run hint where no tray shows the icon.
    static constexpr QLatin1StringView noTrayIdentifier{"no-tray"};
    static constexpr QLatin1StringView noTrayCategory{"NO_TRAY_HINT"};
    static constexpr QLatin1StringView noTrayDismissAction{"NO_TRAY_DISMISS"};
    // The battery page of the system settings; the platform's opener knows where it is.
    static constexpr QLatin1StringView batterySettingsAddress{"x-apple.systempreferences:com.apple.preference.battery"};

    static constexpr QLatin1StringView thermalThrottleIdentifier{"thermal-throttle"};
    static constexpr QLatin1StringView emergencyTerminatedIdentifier{"emergency-terminated"};
    static constexpr QLatin1StringView emergencySleepIdentifier{"emergency-sleep"};

    // The longest title or body a notice shows, and the longest name of a process in it: a long
    // name is shortened so the notice still says what happened.
    static constexpr qsizetype kLongestText = 1000;
    static constexpr qsizetype kLongestName = 64;

    // The settings key of the handles of the notifications shown (absent while none is).
    static constexpr QLatin1StringView shownNotificationsKey{"shownNotificationHandles"};

    // Uses the platform's notification centre and address opener.
    explicit NotificationService(const Platform& platform, QObject* parent = nullptr);
    // Also keeps the handles of the notifications shown in `defaults`.
    NotificationService(const Platform& platform, UserDefaults& defaults, QObject* parent = nullptr);
    ~NotificationService() override;

    // Run when the user presses the guardian reminder's buttons; set by the state object.
    std::function<void()> onGuardianDeactivate;
    std::function<void()> onGuardianContinue;
    // Run when the user ends the hint the no-tray notice stands in for; set by the program.
    std::function<void()> onHintDismissed;

    // Once at start-up: takes off the notifications a killed run left, takes the user's answers,
    // registers the categories, asks for permission (again whenever the desktop says the answer
    // may have changed), re-registers the categories whenever the language changes, so the
    // buttons speak it, and takes the notifications off the screen when the program quits.
    void setup();

    // Posts one notification now (before the first answer to the permission: once it is there);
    // from a thread other than the main thread, on the main thread's next turn.
    // `categoryIdentifier` empty: no buttons.
    void send(const QString& id, const QString& title, const QString& body, const QString& categoryIdentifier = {});
    void sendThermalThrottle(ThermalState state);
    void sendEmergencyBlockersTerminated(const QStringList& names);
    void sendEmergencySleep(int percent, const QStringList& blockerNames);
    // Says how Quelvar is reached on a desktop without a tray, with a button that ends the
    // first-run hint for good.
    void sendNoTray();
    // Takes the notice `id` off the screen (also one held or on its way there), and its text out
    // of the menu: what it said no longer holds. Main thread only.
    void withdraw(const QString& id);

    // The names of processes for a notice: each non-empty name once, in first-seen order; more
    // than three show as the first three and "+N" for the rest ("A, B, C +2"). Each name is made
    // safe to show and at most kLongestName long.
    static QString formatNames(const QStringList& names);
    // The identifiers of the notices about the same matter as the notice `id` (whether the
    // machine is kept awake now; its temperature; the course of a battery emergency), `id` itself
    // not among them: the latest notice of a matter is the one that holds. Empty for a notice that
    // stands alone.
    static QStringList supersededBy(const QString& id);
    // The categories with their button titles in the selected language.
    static QList<NotificationCategory> categories();

    // The body of the last notification that could not be shown; absent while none.
    std::optional<QString> lastStatusMessage() const { return m_lastStatusMessage; }
    QString lastStatusMessageText() const { return m_lastStatusMessage.value_or(QString()); }
    // A session the user started makes an old message stale.
    void clearLastStatusMessage();
    bool isAuthorized() const { return m_isAuthorized; }
    // Takes every notification shown off the screen; run when the program quits.
    void removeShownNotifications();

    // The user answered a notification; `completion` runs in every case.
    void didReceive(const NotificationResponse& response, const std::function<void()>& completion);

Q_SIGNALS:
    void lastStatusMessageChanged();

private:
    struct Notice {
        QString id;
        QString title;
        QString body;
        QString categoryIdentifier;
    };

    void registerCategories();
    // To the desktop when allowed, else to the menu; the texts are already safe to show.
    void deliver(const Notice& notice);
    void closeLeftovers();
    void storeShownNotifications();
    void requestAuthorization();
    void setAuthorized(bool authorized);
    void setLastStatusMessage(const QString& id, const QString& message);

    UserNotifications& m_notifications;
    UrlOpener& m_urlOpener;
    Logger m_log{QStringLiteral("Notifications")};
    bool m_isAuthorized = false;
    // Whether the permission has been answered once; until then notices are held, in order, a
    // later one in the place of an earlier of its identifier.
    bool m_authorizationKnown = false;
    QList<Notice> m_held;
    UserDefaults* m_defaults = nullptr;
    bool m_handlesResponses = false;
    // Counts the permission requests; only the latest one's answer counts.
    quint64 m_authorizationRequests = 0;
    std::optional<QString> m_lastStatusMessage;
    // The identifier of the notice whose text the status message is.
    QString m_lastStatusIdentifier;
    NotificationObservation m_languageObservation;
};

} // namespace quelvar
