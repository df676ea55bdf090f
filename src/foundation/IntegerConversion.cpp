#include "foundation/IntegerConversion.h"

#include <cmath>
#include <limits>

namespace quelvar::IntegerConversion {

namespace {
// 2^63 is exact as a double; every double below it and at or above -2^63 fits in 64 bits.
constexpr double kBeyondRange = 9223372036854775808.0;
} // namespace

std::optional<qint64> truncated(double value)
{
    // Written so that NaN fails the test.
    if (!(value >= -kBeyondRange && value < kBeyondRange))
        return std::nullopt;
    return static_cast<qint64>(value);
}

qint64 saturated(double value)
{
    if (const std::optional<qint64> integer = truncated(value))
        return *integer;
    if (std::isnan(value))
        return 0;
    return value > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

} // namespace quelvar::IntegerConversion
