/*
 * Replaces its registration on the shared centre when the name changes and passes each
 * notification's user info on as a signal; an empty name registers nothing.
 */
#include "views/NotificationObserver.h"

namespace quelvar {

void NotificationObserver::setName(const QString& name)
{
    if (m_name == name)
        return;
    m_name = name;
    m_observation.reset();
    if (!name.isEmpty()) {
        NotificationCenter& center = NotificationCenter::shared();
        m_observation = NotificationObservation(
            center, center.addObserver(name, [this](const Notification& notification) { Q_EMIT posted(notification.userInfo); }));
    }
    Q_EMIT nameChanged();
}

} // namespace quelvar
