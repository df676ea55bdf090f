#include "views/CustomDurationSheetModel.h"

#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "foundation/TextParsing.h"

#include <algorithm>

namespace quelvar {

namespace {

QDateTime inZone(Date date, const QTimeZone& zone)
{
    return date.toQDateTime().toTimeZone(zone);
}

} // namespace

CustomDurationSheetModel::CustomDurationSheetModel(const Clock& clock, QTimeZone zone, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_zone(std::move(zone))
{
    const QTime inAnHour = inZone(m_clock.now() + 3600, m_zone).time();
    m_targetHour = inAnHour.hour();
    m_targetMinute = inAnHour.minute();
}

QString CustomDurationSheetModel::mode() const
{
    return m_mode == Mode::duration ? QStringLiteral("duration") : QStringLiteral("until");
}

void CustomDurationSheetModel::setMode(const QString& mode)
{
    if (mode != u"duration" && mode != u"until")
        return;
    m_mode = mode == u"duration" ? Mode::duration : Mode::until;
    Q_EMIT changed();
}

void CustomDurationSheetModel::setCustomMinutes(const QString& text)
{
    m_customMinutes = text;
    Q_EMIT changed();
}

void CustomDurationSheetModel::setTargetHour(int hour)
{
    m_targetHour = std::clamp(hour, 0, 23);
    Q_EMIT changed();
}

void CustomDurationSheetModel::setTargetMinute(int minute)
{
    m_targetMinute = std::clamp(minute, 0, 59);
    Q_EMIT changed();
}

std::optional<double> CustomDurationSheetModel::parsedMinutes(const QString& text)
{
    // An entry so large that its seconds leave the countdown's range is refused like an empty one.
    const std::optional<double> minutes = TextParsing::parseDouble(text);
    if (!minutes || !Duration::isStartableCustomLength(*minutes * 60))
        return std::nullopt;
    return minutes;
}

Date CustomDurationSheetModel::resolvedTarget() const
{
    const Date now = m_clock.now();
    const QDate today = inZone(now, m_zone).date();
    const QTime time(m_targetHour, m_targetMinute);
    // Any moment whose clock shows the picked time will do; the day of a skipped hour cannot hold
    // it, so a neighbouring day stands in.
    Date picked = now;
    for (const qint64 day : {0, -1, 1}) {
        const QDateTime candidate(today.addDays(day), time, m_zone);
        if (candidate.isValid() && candidate.time() == time) {
            picked = Date::fromQDateTime(candidate);
            break;
        }
    }
    return Duration::resolveTargetTime(picked, now, m_zone);
}

bool CustomDurationSheetModel::didRollOverToTomorrow() const
{
    return inZone(resolvedTarget(), m_zone).date() != inZone(m_clock.now(), m_zone).date();
}

QString CustomDurationSheetModel::rolloverText() const
{
    if (!didRollOverToTomorrow())
        return {};
    return L("custom.until_tomorrow", inZone(resolvedTarget(), m_zone).toString(QStringLiteral("HH:mm")));
}

bool CustomDurationSheetModel::isActivateDisabled() const
{
    return m_mode == Mode::duration && !parsedMinutes(m_customMinutes);
}

void CustomDurationSheetModel::activate()
{
    if (!m_onActivate)
        return;
    if (m_mode == Mode::until) {
        m_onActivate(Duration::until(resolvedTarget()));
        return;
    }
    if (const std::optional<double> minutes = parsedMinutes(m_customMinutes))
        m_onActivate(Duration::custom(*minutes * 60));
}

void CustomDurationSheetModel::cancel()
{
    if (m_onCancel)
        m_onCancel();
}

} // namespace quelvar
