#include "foundation/GuardedCall.h"

#include <exception>

namespace quelvar {

void logEscapedException(const Logger& logger, const QString& origin) noexcept
{
    try {
        try {
            throw;
        } catch (const std::exception& exception) {
            logger.error("%{public}s threw: %{public}s", origin, exception.what());
        } catch (...) {
            logger.error("%{public}s threw an unknown exception", origin);
        }
    } catch (...) {
        // Logging itself failed (out of memory); there is nowhere left to report it.
    }
}

} // namespace quelvar
