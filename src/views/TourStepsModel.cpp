/*
 * Derives the tour frame's list, numbers and headings from a WelcomeTourModel on each read,
 * storing nothing but a guarded pointer to it. setTour() swaps the tour and moves the signal
 * connection along, and the tour's own currentChanged is passed on to QML. Without a tour the list
 * is empty and the numbers are 0.
 */
#include "views/TourStepsModel.h"

#include "core/WelcomeTourModel.h"
#include "foundation/LocalizedText.h"

namespace quelvar {

namespace {

using WelcomeTour::Step;

QString sidebarTitle(Step step)
{
    // Without a default case, a compiler that checks enum switches can point out a new step that
    // has no title.
    switch (step) {
    case Step::whatsNew:
        return L(QStringLiteral("tour.step.whats_new"));
    case Step::basics:
        return L(QStringLiteral("tour.step.basics"));
    case Step::closedLid:
        return L(QStringLiteral("settings.lid_closed"));
    case Step::activation:
        return L(QStringLiteral("tour.step.activation"));
    case Step::battery:
        return L(QStringLiteral("settings.battery"));
    case Step::done:
        return L(QStringLiteral("tour.step.done"));
    }
    return {};
}

// The release a tour is about, as people say it: "1.11" for 1.11.2, "2.0" for 2.
QString majorMinor(const QString& version)
{
    const auto [major, minor] = WelcomeTour::Version(version).majorMinor();
    return QStringLiteral("%1.%2").arg(major).arg(minor);
}

} // namespace

TourStepsModel::TourStepsModel(QObject* parent)
    : QObject(parent)
{
}

QObject* TourStepsModel::tour() const
{
    return m_tour;
}

void TourStepsModel::setTour(QObject* tour)
{
    // An object of another type becomes null here and is treated like no tour.
    auto* const model = qobject_cast<WelcomeTourModel*>(tour);
    if (model == m_tour)
        return;
    // The old tour may live on; without this its step changes would still be announced here.
    if (m_tour)
        disconnect(m_tour, nullptr, this, nullptr);
    // Stored before the signals go out, so that handlers already read the new tour.
    m_tour = model;
    if (model)
        connect(model, &WelcomeTourModel::currentChanged, this, &TourStepsModel::currentChanged);
    Q_EMIT tourChanged();
    // Number, counter and heading depend on the tour too, but are announced by this signal alone.
    Q_EMIT currentChanged();
}

QVariantList TourStepsModel::entries() const
{
    QVariantList list;
    const WelcomeTourModel* const tour = m_tour;
    if (!tour)
        return list;
    int number = 0;
    for (Step step : tour->steps()) {
        // The step travels as its raw value, the form number() accepts.
        list.append(QVariantMap{{QStringLiteral("step"), rawValue(step)},
                                {QStringLiteral("number"), ++number},
                                {QStringLiteral("title"), sidebarTitle(step)}});
    }
    return list;
}

int TourStepsModel::count() const
{
    const WelcomeTourModel* const tour = m_tour;
    return tour ? int(tour->steps().size()) : 0;
}

int TourStepsModel::number(const QString& step) const
{
    const std::optional<Step> parsed = fromRawValue<Step>(step);
    const WelcomeTourModel* const tour = m_tour;
    // indexOf() gives -1 for a step missing from this tour, which the + 1 turns into 0; the third
    // step has index 2 and gives 3.
    return tour && parsed ? int(tour->steps().indexOf(*parsed)) + 1 : 0;
}

int TourStepsModel::currentNumber() const
{
    const WelcomeTourModel* const tour = m_tour;
    return tour ? number(tour->currentName()) : 0;
}

QString TourStepsModel::counter() const
{
    // A step outside the list still reads as the first rather than "step 0".
    return L(QStringLiteral("tour.step_counter"), std::max(1, currentNumber()), count());
}

QString TourStepsModel::heading() const
{
    const WelcomeTourModel* const tour = m_tour;
    const std::optional<Step> step = tour ? tour->current() : std::nullopt;
    if (!step)
        return {};
    switch (*step) {
    case Step::whatsNew:
        // The one heading that carries a value: the tour's version cut to two parts.
        return L(QStringLiteral("tour.heading.whats_new"), majorMinor(m_tour->version()));
    case Step::activation:
        return L(QStringLiteral("tour.heading.activation"));
    case Step::done:
        return {};
    // These pages are headed with the same words as their sidebar entries.
    case Step::basics:
    case Step::closedLid:
    case Step::battery:
        return sidebarTitle(*step);
    }
    return {};
}

} // namespace quelvar
