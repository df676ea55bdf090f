#include "monitors/IOPMRootDomain.h"

#include "platform/RootPowerDomain.h"

namespace quelvar {

std::optional<bool> IOPMRootDomain::boolProperty(RootPowerDomain& domain, const QString& key)
{
    if (!domain.isPresent())
        return std::nullopt;
    const std::optional<QVariant> value = domain.property(key);
    if (!value || value->typeId() != QMetaType::Bool)
        return std::nullopt;
    return value->toBool();
}

} // namespace quelvar
