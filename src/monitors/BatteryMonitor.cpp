/*
 * Turns what the power manager reports into a battery state and a drain rate. Each change notice
 * or direct call of refreshState() runs one reading: info, list and description are fetched in
 * turn, then the first source's fields become the state, which is stored before the handler gets
 * it. Readings on battery also extend a short history, from which drainRatePerMinute() and,
 * through it, minutesUntilThreshold() derive their answers. A reading that breaks off midway
 * leaves state and history untouched.
 */
#include "monitors/BatteryMonitor.h"

#include "foundation/Clock.h"
#include "foundation/IntegerConversion.h"
#include "platform/PowerSources.h"

#include <QVariantList>
#include <QVariantMap>

#include <limits>

namespace quelvar {

namespace {

// Integers of any width count; a fraction, a text or a Boolean does not.
std::optional<qint64> integerValue(const QVariant& value)
{
    // The stored type is tested first because toLongLong() alone would also convert the text "57"
    // or a Boolean.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // A larger value would not fit the signed result, so it counts as no integer.
        if (value.toULongLong() > static_cast<quint64>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// Whole minutes of a positive, finite estimate in seconds; the power manager marks an unknown or
// unlimited time with negative values.
std::optional<qint64> minutesOf(double seconds)
{
    // Written as a negation so that NaN is turned away too.
    if (!(seconds > 0.0))
        return std::nullopt;
    return IntegerConversion::truncated(seconds / 60.0);
}

} // namespace

QString BatteryMonitor::State::logText() const
{
    if (!hasBattery)
        return QStringLiteral("no battery");
    return QStringLiteral("battery=%1% ac=%2").arg(percentage).arg(isOnACPower ? QStringLiteral("true") : QStringLiteral("false"));
}

BatteryMonitor::BatteryMonitor(PowerSources& sources, const Clock& clock)
    : m_sources(sources)
    , m_clock(clock)
{
    // Subscribing comes before the first reading, so a change between the two still brings a
    // notice. No handler is set yet: the owner gets this first state from currentState().
    startMonitoring();
    refreshState();
}

BatteryMonitor::~BatteryMonitor()
{
    // The connected lambda holds a bare `this` and the source may outlive the monitor, so the
    // connection has to end here.
    QObject::disconnect(m_notification);
}

void BatteryMonitor::startMonitoring()
{
    if (!m_sources.startChangeNotifications()) {
        m_log.error("Power-source change notifications unavailable — the battery is read only when asked");
        return;
    }
    m_notification = QObject::connect(&m_sources, &PowerSources::powerSourcesChanged, [this] { refreshState(); });
}

void BatteryMonitor::refreshState()
{
    // A reading that fails says nothing about the machine: reporting it as a desktop on mains
    // power would lift the battery limits of a laptop, so the last state stands.
    const std::optional<QVariant> info = m_sources.copyPowerSourcesInfo();
    if (!info)
        return noteReadFailure(ReadFailure::noInfo);
    const std::optional<QVariant> list = m_sources.copyPowerSourcesList(*info);
    if (!list)
        return noteReadFailure(ReadFailure::noList);
    if (list->typeId() != QMetaType::QVariantList)
        return noteReadFailure(ReadFailure::listNotAList);

    const QVariantList sources = list->toList();
    if (sources.isEmpty()) {
        // A machine without a battery.
        noteReadFailure(ReadFailure::none);
        m_currentState = State{};
        publish();
        return;
    }

    const std::optional<QVariant> description = m_sources.powerSourceDescription(*info, sources.first());
    if (!description || description->typeId() != QMetaType::QVariantMap)
        return noteReadFailure(ReadFailure::noDescription);
    noteReadFailure(ReadFailure::none);

    const QVariantMap fields = description->toMap();
    // A capacity that is missing or not an integer reads as 100.
    const qint64 percent = integerValue(fields.value(QString::fromLatin1(PowerSources::kCurrentCapacityKey))).value_or(100);
    const QVariant sourceState = fields.value(QString::fromLatin1(PowerSources::kPowerSourceStateKey));
    // Only a text other than the mains name means battery power; a missing state counts as mains.
    const bool onACPower = sourceState.typeId() != QMetaType::QString || sourceState.toString() == QLatin1StringView(PowerSources::kACPower);
    const QVariant chargingValue = fields.value(QString::fromLatin1(PowerSources::kIsChargingKey));
    const bool charging = chargingValue.typeId() == QMetaType::Bool && chargingValue.toBool();
    const std::optional<qint64> minutes = minutesOf(m_sources.timeRemainingEstimate());

    // Mains power or charging empties the history, so the rate spans a single stretch on battery
    // and never mixes in a recharge.
    if (onACPower || charging) {
        m_drainHistory.clear();
    } else {
        m_drainHistory.append({m_clock.now(), percent});
        // One sample is added per reading, so removing one is enough to hold the limit: the 21st
        // pushes out the oldest.
        if (m_drainHistory.size() > maxHistorySize)
            m_drainHistory.removeFirst();
    }

    // The history is already up to date here, so a handler that asks for the drain rate gets one
    // that includes this reading.
    m_currentState = State{percent, onACPower, charging, true, minutes};
    publish();
}

void BatteryMonitor::publish()
{
    if (m_onStateChanged)
        m_onStateChanged(m_currentState);
}

void BatteryMonitor::noteReadFailure(ReadFailure failure)
{
    // The previous result decides what is logged: only the step from success to failure and the
    // step back. A change from one kind of failure to another is stored silently.
    const ReadFailure previous = m_readFailure;
    m_readFailure = failure;
    if (failure == ReadFailure::none) {
        if (previous != ReadFailure::none)
            m_log.info("Power sources readable again");
        return;
    }
    // Once per run of failures: a source that stays unreadable is not logged on every notice.
    if (previous == ReadFailure::none)
        m_log.error("Could not read the power sources (%{public}s) — keeping the last battery state",
                    describe(failure));
}

const char* BatteryMonitor::describe(ReadFailure failure)
{
    switch (failure) {
    case ReadFailure::noInfo:
        return "no power-source information";
    case ReadFailure::noList:
        return "no power-source list";
    case ReadFailure::listNotAList:
        return "the power-source list is not a list";
    case ReadFailure::noDescription:
        return "the power-source description is missing or not a dictionary";
    case ReadFailure::none:
        break;
    }
    return "";
}

std::optional<double> BatteryMonitor::drainRatePerMinute() const
{
    if (m_drainHistory.size() < 2)
        return std::nullopt;
    const DrainSample& oldest = m_drainHistory.first();
    const DrainSample& newest = m_drainHistory.last();
    const double elapsedMinutes = (newest.date - oldest.date) / 60.0;
    // Samples with the same time, or a clock set back, give no rate instead of a division by zero
    // or a negative result.
    if (!(elapsedMinutes > 0.0))
        return std::nullopt;
    const double drop = static_cast<double>(oldest.percent) - static_cast<double>(newest.percent);
    if (drop < 1.0)
        return std::nullopt;
    // From 80% down to 74% in 12 minutes is 6 / 12 = 0.5 percent per minute.
    return drop / elapsedMinutes;
}

std::optional<qint64> BatteryMonitor::minutesUntilThreshold(qint64 percent) const
{
    const std::optional<double> rate = drainRatePerMinute();
    if (!rate || !(*rate > 0.0))
        return std::nullopt;
    const double margin = static_cast<double>(m_currentState.percentage) - static_cast<double>(percent);
    if (margin < 1.0)
        return 0;
    // At 74% with a limit of 20% and a rate of 0.5, the margin of 54 gives 108 minutes.
    return IntegerConversion::saturated(margin / *rate);
}

} // namespace quelvar
