/*
 * Plays a notification centre whose answers come synchronously, inside the call that asks.
 * Requests are logged whether or not they are delivered, while a separate list holds what is on
 * show. Changes to that list go through deliveredChanged(), which tells the registered handler
 * after the list is up to date.
 */
#include "platform/sim/SimUserNotifications.h"

#include <algorithm>

namespace quelvar {

void SimUserNotifications::requestAuthorization(AuthorizationHandler handler)
{
    ++m_authorizationRequests;
    // An error overrides the permission: granted with an error set still answers false.
    handler(m_granted && !m_authorizationError, m_authorizationError);
}

void SimUserNotifications::setNotificationCategories(const QList<NotificationCategory>& categories)
{
    ++m_categoryRegistrations;
    m_categories = categories;
}

void SimUserNotifications::add(const NotificationRequest& request, DeliveryHandler completion)
{
    m_requests.append(request);
    if (!m_deliveryError) {
        const auto same = std::find_if(m_shown.begin(), m_shown.end(),
            [&](const NotificationRequest& shown) { return shown.identifier == request.identifier; });
        // Replacing in place keeps identifiers unique and the order stable: showing a, b and then
        // a again leaves a, b with the new a.
        if (same != m_shown.end())
            *same = request;
        else
            m_shown.append(request);
        deliveredChanged();
    }
    // Runs after the change handler, so the list is already announced when the caller learns the
    // result.
    if (completion)
        completion(m_deliveryError);
}

namespace {

const QString handlePrefix = QStringLiteral("sim:");

} // namespace

QStringList SimUserNotifications::deliveredHandles() const
{
    QStringList handles;
    for (const NotificationRequest& shown : m_shown)
        handles.append(handlePrefix + shown.identifier);
    return handles;
}

void SimUserNotifications::removeAllDelivered()
{
    // Clearing an empty list is no change, so the handler is not called.
    if (m_shown.isEmpty())
        return;
    m_shown.clear();
    deliveredChanged();
}

void SimUserNotifications::removeLeftovers(const QStringList& handles)
{
    // Handles that match nothing are recorded as well. The removal below compares whole handles,
    // so "sim:a" takes off identifier "a" while a bare "a" matches nothing.
    m_removedLeftovers += handles;
    const qsizetype removed = m_shown.removeIf([&](const NotificationRequest& shown) {
        return handles.contains(handlePrefix + shown.identifier);
    });
    if (removed > 0)
        deliveredChanged();
}

void SimUserNotifications::removeDelivered(const QStringList& identifiers)
{
    if (m_shown.removeIf([&](const NotificationRequest& shown) { return identifiers.contains(shown.identifier); }) > 0)
        deliveredChanged();
}

void SimUserNotifications::close(const QString& identifier)
{
    removeDelivered({identifier});
}

void SimUserNotifications::deliveredChanged()
{
    if (m_deliveredChangeHandler)
        m_deliveredChangeHandler();
}

void SimUserNotifications::setAuthorization(bool granted, const std::optional<QString>& error)
{
    m_granted = granted;
    m_authorizationError = error;
}

void SimUserNotifications::changeAuthorization(bool granted, const std::optional<QString>& error)
{
    // Stored before the handler runs, so a handler that requests authorization again gets the new
    // answer.
    setAuthorization(granted, error);
    if (m_authorizationChangeHandler)
        m_authorizationChangeHandler();
}

void SimUserNotifications::respond(const QString& notificationIdentifier, const QString& actionIdentifier)
{
    if (!m_responseHandler)
        return;
    // The completion captures this object, so it must not be called after the object is gone.
    m_responseHandler({notificationIdentifier, actionIdentifier}, [this] { ++m_completedResponses; });
}

} // namespace quelvar
