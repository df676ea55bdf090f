#pragma once

#include "platform/UserNotifications.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QHash>
#include <QObject>
#include <QSet>

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace quelvar {

// The desktop's notification server (org.freedesktop.Notifications on the session bus):
// - permission is the server answering GetServerInformation; without a server there is none.
//   A server that comes or goes may change that answer: the authorization-change handler hears
//   of every change of the name's owner;
// - each notification is a Notify whose buttons are the actions of its category, titled as the
//   categories were last registered; a later one with the same identifier replaces the server's
//   notification of that identifier (its id as replaces_id). While a Notify is under way, a newer
//   request of the same identifier waits for its id instead of making a second notification;
// - the user's answers are the server's ActionInvoked signals for the program's own
//   notifications (the server broadcasts those of every program); NotificationClosed ends the
//   link between an identifier and its id, and so does a new server;
// - removeDelivered closes (CloseNotification) what is shown under the identifiers, drops a
//   request that waits to replace one, and closes a notice whose Notify is under way as soon as
//   its id comes, unless a newer request of its identifier came in the meantime to replace it;
// - a shown notification's handle (deliveredHandles) is the bus's id, the server's unique name on
//   it and the server's id of the notification: a unique name is never reused on one bus, so a
//   later run closes (CloseNotification, sent to that unique name) only what that very server
//   still numbers as the program's, never another program's notification under a reused number;
// - where the server reads the body as markup, the body is escaped, so text from elsewhere (a
//   process name) is shown as it stands; a new server is asked again whether it reads markup;
// - every notification names the program's icon and its desktop entry "quelvar" (the entry is
//   installed as quelvar.desktop). The icon goes as the path of the installed file
//   (icons/hicolor/scalable/apps/quelvar.svg in the data folders, the user's first), which every
//   server shows, where some look names up in no theme the icon is installed in; without an
//   installed file it goes by name, and a desktop that cannot resolve it shows its default.
// Calls are asynchronous, at most 10 s each, on the bus given at construction. Main thread only (the
// object's thread): the replies are handled there.
//
// Quitting (removeAllDelivered) closes what is shown before it returns, and never waits longer than
// kQuitCallTimeoutMs twice over, however many notices there are and whether the server answers:
// - a notice whose Notify has not given its id yet is waited for at most kQuitCallTimeoutMs, all of
//   them together; each id that comes in that time is closed like the others, and one that comes
//   later, while the object still lives, is closed as soon as it comes. A notice without its id
//   cannot be kept for the next run to close either: the server closes by id only;
// - every CloseNotification goes out at once, and their answers are waited for at most
//   kQuitCallTimeoutMs, together;
// - a request still waiting for its predecessor's id, or one made after the quit began, is not
//   sent (its completion has an error): it would outlive the program.
//
// Subscribing to the server's signals and its name costs blocking hops to the bus, so it is done
// at the first turn of the event loop, not at construction; a notification sent before that
// subscribes first, and a permission request made before that is asked once the subscription is in
// place, so no answer and no change of server falls between the two.
class FreedesktopNotifications final : public QObject, public UserNotifications {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr int kCallTimeoutMs = 10000;
    static constexpr int kQuitCallTimeoutMs = 250;
    // The longest removeAllDelivered takes: the ids still on their way, then the closes' answers.
    static constexpr int kQuitTimeoutMs = 2 * kQuitCallTimeoutMs;
    static constexpr const char* kIconName = "quelvar";
    static constexpr const char* kDesktopEntry = "quelvar";

    // `bus` is the session bus, or a test's private bus; `applicationName` names the sender.
    FreedesktopNotifications(QDBusConnection bus, QString applicationName, QObject* parent = nullptr);
    ~FreedesktopNotifications() override;

    void requestAuthorization(AuthorizationHandler handler) override;
    void setNotificationCategories(const QList<NotificationCategory>& categories) override;
    void add(const NotificationRequest& request, DeliveryHandler completion) override;
    void removeDelivered(const QStringList& identifiers) override;
    void setResponseHandler(ResponseHandler handler) override { m_responseHandler = std::move(handler); }
    void setAuthorizationChangeHandler(std::function<void()> handler) override { m_authorizationChangeHandler = std::move(handler); }
    QStringList deliveredHandles() const override;
    void setDeliveredChangeHandler(std::function<void()> handler) override { m_deliveredChangeHandler = std::move(handler); }
    void removeAllDelivered() override;
    void removeLeftovers(const QStringList& handles) override;

    // The server's actions list for a category: identifier, then title, for each button.
    static QStringList actionsFor(const QList<NotificationCategory>& categories, const QString& categoryIdentifier);
    // What a notification names as its icon: the installed icon's absolute path, else its name.
    static QString appIcon();

    // Whether the server's signals and its name are subscribed to.
    bool isFollowing() const { return m_following; }

private Q_SLOTS:
    void handleSignal(const QDBusMessage& message);
    void handleServerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Waiting {
        NotificationRequest request;
        QList<DeliveryHandler> completions;
    };
    // A Notify under way and the completions its answer settles.
    struct Sending {
        QDBusPendingCallWatcher* call = nullptr;
        QList<DeliveryHandler> completions;
    };

    // Subscribes to the server's signals and its name, once.
    void follow();
    void askAuthorization(const AuthorizationHandler& handler);
    // Asks the server whether it reads bodies as markup, then runs `then`.
    void readCapabilities(std::function<void()> then);
    void notify(const NotificationRequest& request, QList<DeliveryHandler> completions);
    // Takes the answer of `call`, the Notify under way for `identifier`; nothing when that has
    // been settled already.
    void finishNotify(const QString& identifier, QDBusPendingCallWatcher* call);
    // Settles every Notify whose answer has come in, without the event loop: the bus connection's
    // own thread receives the answers.
    void finishAnsweredNotifies();
    QDBusPendingCall closeNotification(const QString& server, uint id, int timeoutMs);
    // Closes a notice whose answer nothing waits for: a server that no longer knows it has
    // closed it already, one that has gone changes nothing.
    void closeWithoutWaiting(const QString& server, uint id);
    // Waits at most kQuitCallTimeoutMs for the answers to the closes made at quit, and says what
    // may stay on the screen.
    void awaitClosing();
    void handleActionInvoked(uint id, const QString& actionKey);
    void forget(uint id);
    // Asks the bus for its id, once; the leftovers wait for it.
    void readBusId();
    void closeLeftovers();
    void deliveredChanged();
    QDBusPendingCallWatcher* asyncCall(const QString& method, const QVariantList& arguments = {});

    QDBusConnection m_bus;
    QString m_applicationName;
    QList<NotificationCategory> m_categories;
    ResponseHandler m_responseHandler;
    std::function<void()> m_authorizationChangeHandler;
    std::function<void()> m_deliveredChangeHandler;
    // The bus's id (empty until it answered) and the unique name of the server that numbered the
    // notifications in m_ids.
    QString m_busId;
    bool m_busIdAsked = false;
    QString m_serverName;
    // Handles of an earlier run, closed once the bus's id is known.
    QStringList m_leftovers;
    bool m_bodyMarkup = false;
    bool m_following = false;
    // Permission requests made before the subscription, asked once it is in place.
    QList<AuthorizationHandler> m_authorizationsWaiting;
    // The server's id of the notification shown for each identifier, and back.
    QHash<QString, uint> m_ids;
    QHash<uint, QString> m_identifiers;
    // Identifiers with a Notify under way, and the newest request waiting for each.
    QHash<QString, Waiting> m_waiting;
    QHash<QString, Sending> m_inFlight;
    // Identifiers whose Notify under way was taken back: the id it brings is closed at once.
    QSet<QString> m_withdrawn;
    // Set by removeAllDelivered: nothing is shown any more, and an id that still comes is closed.
    bool m_quitting = false;
    // The CloseNotification calls made since the quit began.
    QList<QDBusPendingCall> m_closing;
};

} // namespace quelvar
