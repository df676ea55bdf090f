/*
 * Passes launch-at-login reads and changes to the platform's login items; setEnabled also drops
 * the stored re-registration key, which the plain registerItem and unregisterItem leave alone.
 */
#include "services/LoginItemService.h"

#include "foundation/UserDefaults.h"
#include "platform/LoginItems.h"

namespace quelvar {

LoginItemService::LoginItemService(UserDefaults& defaults, LoginItems& loginItems)
    : m_defaults(defaults)
    , m_loginItems(loginItems)
{
}

bool LoginItemService::isEnabled() const
{
    return m_loginItems.isRegistered();
}

bool LoginItemService::setEnabled(bool enabled, const std::function<void(bool, const QString&)>& onFailure)
{
    if (const std::optional<QString> error = enabled ? registerItem() : unregisterItem()) {
        // Calling an empty std::function would throw, so a caller may pass none.
        if (onFailure)
            onFailure(enabled, *error);
        return false;
    }
    // Reached for off as well as on; a failed change has returned above and keeps the key.
    m_defaults.remove(QString::fromLatin1(kReregisterKey));
    return true;
}

std::optional<QString> LoginItemService::registerItem()
{
    return m_loginItems.registerItem();
}

std::optional<QString> LoginItemService::unregisterItem()
{
    return m_loginItems.unregisterItem();
}

} // namespace quelvar
