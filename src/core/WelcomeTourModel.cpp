/*
 * Moves one open tour through steps and notes that are worked out once, at construction. next,
 * back and the views' writes to current reach setCurrent, which stores the step, signals a change
 * and reports the end of the tour. An absent step stands for the welcome screen. Requests to the
 * tour window go out through stored actions.
 */
#include "core/WelcomeTourModel.h"

#include <QVariantMap>

#include <utility>

namespace quelvar {

using WelcomeTour::Step;

// The steps and notes are computed from the members, as the parameters have been moved from.
// Members are initialised in declaration order, so m_occasion and m_version must stay declared
// before m_steps and m_notes.
WelcomeTourModel::WelcomeTourModel(WelcomeTour::Occasion occasion, QString version, bool hasBattery, QObject* parent)
    : QObject(parent)
    , m_occasion(std::move(occasion))
    , m_version(std::move(version))
    , m_steps(WelcomeTour::steps(m_occasion, m_version, hasBattery))
    , m_notes(WelcomeTour::notes(m_occasion, m_version))
{
}

void WelcomeTourModel::setTrayShowsIcon(bool shows)
{
    if (shows == std::exchange(m_trayShowsIcon, shows))
        return;
    Q_EMIT trayShowsIconChanged();
}

void WelcomeTourModel::setCurrent(std::optional<Step> step)
{
    // Compared before the assignment and signalled after it, so a slot that reads current gets the
    // new step.
    const bool changed = m_current != step;
    m_current = step;
    if (changed)
        Q_EMIT currentChanged();
    // Tests the argument rather than m_current, which a slot may have changed during the signal.
    if (step == Step::done)
        run(m_reachedDone);
}

void WelcomeTourModel::next()
{
    const qsizetype position = m_current ? m_steps.indexOf(*m_current) : -1;
    if (position < 0 || position + 1 >= m_steps.size()) {
        close();
        return;
    }
    setCurrent(m_steps[position + 1]);
}

void WelcomeTourModel::back()
{
    const qsizetype position = m_current ? m_steps.indexOf(*m_current) : -1;
    if (position < 0)
        return;
    // On a machine without a battery and with no notes, back goes from done to activation, then to
    // basics, then to the welcome screen.
    setCurrent(position == 0 ? std::nullopt : std::optional(m_steps[position - 1]));
}

QString WelcomeTourModel::badgeKey() const
{
    // A requested tour also has the update kind, so onRequest has to be looked at separately
    // below.
    if (!m_occasion.isUpdate())
        return QStringLiteral("tour.welcome.badge_first");
    return m_occasion.onRequest ? QStringLiteral("tour.version") : QStringLiteral("tour.welcome.badge_update");
}

bool WelcomeTourModel::isNew(WelcomeTour::Feature feature) const
{
    return WelcomeTour::isNew(feature, m_occasion, m_version);
}

bool WelcomeTourModel::isNew(const QString& feature) const
{
    const std::optional<WelcomeTour::Feature> known = fromRawValue<WelcomeTour::Feature>(feature);
    return known && isNew(*known);
}

void WelcomeTourModel::close()
{
    run(m_close);
}

void WelcomeTourModel::openSettings()
{
    run(m_openSettings);
}

QStringList WelcomeTourModel::stepNames() const
{
    QStringList names;
    for (Step step : m_steps)
        names.append(rawValue(step));
    return names;
}

QVariantList WelcomeTourModel::noteMaps() const
{
    QVariantList maps;
    for (const WelcomeTour::Note& note : m_notes) {
        // The views get an empty string where a note has no step or no feature.
        maps.append(QVariantMap{
            {QStringLiteral("symbol"), note.symbol},
            {QStringLiteral("titleKey"), note.titleKey},
            {QStringLiteral("detailKey"), note.detailKey},
            {QStringLiteral("setUpIn"), note.setUpIn ? rawValue(*note.setUpIn) : QString()},
            {QStringLiteral("feature"), note.feature ? rawValue(*note.feature) : QString()},
        });
    }
    return maps;
}

QString WelcomeTourModel::currentName() const
{
    return m_current ? rawValue(*m_current) : QString();
}

void WelcomeTourModel::setCurrentName(const QString& name)
{
    setCurrent(fromRawValue<Step>(name));
}

void WelcomeTourModel::run(const Action& action)
{
    // Calling an empty std::function throws, so an action that was never set is skipped.
    if (action)
        action();
}

} // namespace quelvar
