/*
 * Finds unfilled services by testing the pointer behind every slot for null.
 */
#include "platform/Platform.h"

namespace quelvar {

QStringList Platform::missingInterfaces() const
{
    QStringList missing;
    // The comma fold runs left to right, so names keep kSlots order.
    std::apply(
        [&](const auto&... slot) {
            (
                [&] {
                    if (!(this->*slot.member))
                        missing.append(QLatin1StringView(slot.name));
                }(),
                ...);
        },
        platform_detail::kSlots);
    return missing;
}

} // namespace quelvar
