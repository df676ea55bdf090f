/*
 * Gives the QML engine its singleton instance and hands posts from views to the shared centre.
 */
#include "views/Notifications.h"

#include "foundation/NotificationCenter.h"

namespace quelvar {

Notifications* Notifications::create(QQmlEngine*, QJSEngine*)
{
    return new Notifications;
}

void Notifications::post(const QString& name, const QVariantMap& userInfo)
{
    NotificationCenter::shared().post(name, userInfo);
}

} // namespace quelvar
