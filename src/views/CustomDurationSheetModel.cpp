/*
 * Keeps a minutes text and a time of day as separate entries, with a mode that picks which one
 * activate() turns into a Duration for the host's callback. The text is stored as typed and parsed
 * again on each query; the time is resolved against the given clock and zone on each query. The
 * mode and entry setters share one signal, which has bound views read the derived values again.
 */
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
    // The hour is added to the instant before the time of day is taken, so opening at 23:30 offers
    // 00:30. The date is dropped here; resolvedTarget() works it out again.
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
    // An unknown name keeps the current mode and emits nothing.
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
    // Out-of-range values stop at the nearest edge: 24 becomes 23 and does not wrap to 0.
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
    // Written so that NaN and an entry past the countdown's range are refused like an empty one.
    const std::optional<double> minutes = TextParsing::parseDouble(text);
    // The limit itself is allowed: 1440 passes and 1440.5 is refused.
    if (!minutes || !Duration::isAcceptableCustomSeconds(*minutes * 60) || *minutes > kLongestMinutes)
        return std::nullopt;
    return minutes;
}

Date CustomDurationSheetModel::resolvedTarget() const
{
    const Date now = m_clock.now();
    // Only a clock outside the calendar's range has no answer.
    return Duration::nextWallTime(m_targetHour, m_targetMinute, now, m_zone).value_or(now);
}

bool CustomDurationSheetModel::didRollOverToTomorrow() const
{
    // Compares calendar dates in the zone, not elapsed time: at 22:00, picking 21:00 lands on
    // tomorrow's date and picking 23:00 on today's.
    return inZone(resolvedTarget(), m_zone).date() != inZone(m_clock.now(), m_zone).date();
}

QString CustomDurationSheetModel::rolloverText() const
{
    if (!didRollOverToTomorrow())
        return {};
    return L("custom.until_tomorrow", inZone(resolvedTarget(), m_zone).toString(QStringLiteral("HH:mm")));
}

QString CustomDurationSheetModel::minutesUnit() const
{
    return L(pluralKey(QStringLiteral("custom.minutes_label"), parsedMinutes(m_customMinutes).value_or(0)));
}

QStringList CustomDurationSheetModel::minutesUnitForms()
{
    QStringList forms;
    for (const char* form : {".one", ".few", ".other"})
        forms.append(L(QStringLiteral("custom.minutes_label") + QLatin1String(form)));
    return forms;
}

QString CustomDurationSheetModel::minutesBounds()
{
    // The hours come from integer division, 1440 / 60 = 24, so a limit that is not a whole number
    // of hours would be shown rounded down.
    return L(QStringLiteral("custom.minutes_bounds"), QString::number(kLongestMinutes), QString::number(kLongestMinutes / 60));
}

bool CustomDurationSheetModel::minutesRefused() const
{
    // A bad minutes text does not block the `until` mode, which never reads it.
    return m_mode == Mode::duration && !parsedMinutes(m_customMinutes);
}

bool CustomDurationSheetModel::isActivateDisabled() const
{
    return minutesRefused();
}

void CustomDurationSheetModel::activate()
{
    if (!m_onActivate)
        return;
    if (m_mode == Mode::until) {
        m_onActivate(Duration::until(resolvedTarget()));
        return;
    }
    // Parses again without relying on the disabled button, so a direct call with a refused entry
    // reaches no callback; "1.5" is handed over as 90 seconds.
    if (const std::optional<double> minutes = parsedMinutes(m_customMinutes))
        m_onActivate(Duration::custom(*minutes * 60));
}

void CustomDurationSheetModel::cancel()
{
    if (m_onCancel)
        m_onCancel();
}

} // namespace quelvar
