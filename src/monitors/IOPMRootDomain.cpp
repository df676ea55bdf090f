/*
 * Fetches a root-domain property, at once or through a callback, and passes both results through
 * the same Boolean check.
 */
#include "monitors/IOPMRootDomain.h"

#include "platform/RootPowerDomain.h"

namespace quelvar {

std::optional<bool> IOPMRootDomain::boolProperty(RootPowerDomain& domain, const QString& key)
{
    if (!domain.isPresent())
        return std::nullopt;
    return asBool(domain.property(key));
}

void IOPMRootDomain::requestBoolProperty(RootPowerDomain& domain, const QString& key, std::function<void(std::optional<bool>)> done)
{
    domain.requestProperty(key, [done = std::move(done)](const std::optional<QVariant>& value) { done(asBool(value)); });
}

std::optional<bool> IOPMRootDomain::asBool(const std::optional<QVariant>& value)
{
    // The type is compared because toBool() would also convert numbers and texts, hiding an
    // unexpected property.
    if (!value || value->typeId() != QMetaType::Bool)
        return std::nullopt;
    return value->toBool();
}

} // namespace quelvar
