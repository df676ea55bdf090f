#include "foundation/Date.h"

#include <cmath>

namespace quelvar {

namespace {
// QDateTime holds milliseconds in a qint64; stay well inside it so the conversion cannot overflow.
constexpr double kMaxMilliseconds = 8.0e15 * 1000.0;
} // namespace

Date Date::fromQDateTime(const QDateTime& dateTime)
{
    return fromUnixTime(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toQDateTime() const
{
    const double milliseconds = std::round(unixTime() * 1000.0);
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > kMaxMilliseconds)
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::UTC);
}

QString Date::toIsoString() const
{
    const QDateTime dateTime = toQDateTime();
    return dateTime.isValid() ? dateTime.toString(Qt::ISODateWithMs) : QStringLiteral("invalid-date");
}

} // namespace quelvar
