#pragma once

#include "platform/UserNotifications.h"

namespace quelvar {

// A notification centre that tests drive: the permission and delivery failures are scripted and
// answered at once, every request and category set is recorded, and `respond` plays the user
// pressing a button. A shown notification's handle is "sim:" and its identifier; `removeLeftovers`
// takes off those of its own handles it still shows (a test plays an earlier run by showing
// notifications before the service under test starts).
class SimUserNotifications final : public UserNotifications {
public:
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

    // Scripting. The permission is granted unless a test says otherwise.
    void setAuthorization(bool granted, const std::optional<QString>& error = std::nullopt);
    // A notification server comes (`granted`) or goes, as the desktop's does: the permission
    // changes and the program is told so.
    void changeAuthorization(bool granted, const std::optional<QString>& error = std::nullopt);
    // Later deliveries fail with this reason (absent: they succeed).
    void setDeliveryError(const std::optional<QString>& error) { m_deliveryError = error; }
    // The user (or the desktop) closes the notification `identifier`.
    void close(const QString& identifier);
    // The user answers the notification `notificationIdentifier`; ignored without a handler.
    void respond(const QString& notificationIdentifier, const QString& actionIdentifier);

    // Every request handed over, in order, delivered or not.
    const QList<NotificationRequest>& requests() const { return m_requests; }
    // What the desktop shows: one notification per identifier, a later one in its earlier place.
    const QList<NotificationRequest>& shown() const { return m_shown; }
    const QList<NotificationCategory>& categories() const { return m_categories; }
    int categoryRegistrations() const { return m_categoryRegistrations; }
    int authorizationRequests() const { return m_authorizationRequests; }
    // How often a response handler called its completion.
    int completedResponses() const { return m_completedResponses; }
    // Every handle given to `removeLeftovers`, in order.
    const QStringList& removedLeftovers() const { return m_removedLeftovers; }

private:
    void deliveredChanged();

    bool m_granted = true;
    std::optional<QString> m_authorizationError;
    std::optional<QString> m_deliveryError;
    ResponseHandler m_responseHandler;
    std::function<void()> m_authorizationChangeHandler;
    std::function<void()> m_deliveredChangeHandler;
    QList<NotificationRequest> m_requests;
    QList<NotificationRequest> m_shown;
    QList<NotificationCategory> m_categories;
    QStringList m_removedLeftovers;
    int m_categoryRegistrations = 0;
    int m_authorizationRequests = 0;
    int m_completedResponses = 0;
};

} // namespace quelvar
