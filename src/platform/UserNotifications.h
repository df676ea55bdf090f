#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quelvar {

// A button of a notification.
struct NotificationAction {
    enum class Option {
        none,
        // Ends or undoes something; the desktop may show it in a warning style.
        destructive,
        // Brings the program forward when pressed.
        foreground,
    };

    QString identifier;
    QString title;
    Option option = Option::none;

    bool operator==(const NotificationAction&) const = default;
};

// A kind of notification and the buttons every notification of that kind carries.
struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;

    bool operator==(const NotificationCategory&) const = default;
};

// One notification, delivered at once. A later request with the same identifier replaces it.
struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    // Empty: a notification without buttons.
    QString categoryIdentifier;
    bool playsDefaultSound = true;

    bool operator==(const NotificationRequest&) const = default;
};

// The user answered a notification: pressed one of its buttons (`actionIdentifier` is the
// button's identifier) or something else the desktop reports.
struct NotificationResponse {
    QString notificationIdentifier;
    QString actionIdentifier;

    bool operator==(const NotificationResponse&) const = default;
};

// The desktop's notification centre: the user's permission, the kinds of notifications with their
// buttons, delivery, and the user's answers. Used on the main thread; answers and completions
// arrive there too, later or already inside the call that asked for them.
class UserNotifications {
public:
    // Either an answer (`granted`, no error) or an error saying why none could be had.
    using AuthorizationHandler = std::function<void(bool granted, const std::optional<QString>& error)>;
    // Absent on success; the reason otherwise.
    using DeliveryHandler = std::function<void(const std::optional<QString>& error)>;
    // The handler must call `completion` once it has dealt with the response.
    using ResponseHandler = std::function<void(const NotificationResponse& response, std::function<void()> completion)>;

    virtual ~UserNotifications() = default;

    // Asks whether the program may show notifications (with sounds).
    virtual void requestAuthorization(AuthorizationHandler handler) = 0;
    // Replaces the whole set of categories; notifications sent afterwards carry their buttons.
    virtual void setNotificationCategories(const QList<NotificationCategory>& categories) = 0;
    virtual void add(const NotificationRequest& request, DeliveryHandler completion) = 0;
    // Takes the program's notifications of these identifiers off the screen, also one still on its
    // way there (a request that waits to replace one is not sent); an identifier with none shown
    // is passed over. A later notice that says otherwise about the same thing uses it, so the
    // screen never shows both.
    virtual void removeDelivered(const QStringList& identifiers) = 0;
    // Where the user's answers go; an empty handler drops them.
    virtual void setResponseHandler(ResponseHandler handler) = 0;
    // Run when the answer to `requestAuthorization` may have changed (the desktop's notification
    // server came or went), so the program asks again; an empty handler drops these.
    virtual void setAuthorizationChangeHandler(std::function<void()> handler) = 0;

    // The notifications the program shows now, each as a handle that can be stored and given to
    // a later run's `removeLeftovers`: a run that was killed leaves its notifications (and their
    // buttons, which nobody answers any more) on the screen. Empty while none is shown.
    virtual QStringList deliveredHandles() const = 0;
    // Run whenever `deliveredHandles` may have changed; an empty handler drops these.
    virtual void setDeliveredChangeHandler(std::function<void()> handler) = 0;
    // Takes every notification the program shows off the screen before the call returns, within
    // a short limit: the program is about to end.
    virtual void removeAllDelivered() = 0;
    // Takes the notifications an earlier run left off the screen, by the handles it stored.
    // Handles that name another desktop session or another notification server are ignored.
    virtual void removeLeftovers(const QStringList& handles) = 0;
};

} // namespace quelvar
