#include "core/URLSchemeHandler.h"

#include "core/AppState.h"
#include "core/URLCommandRouter.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "foundation/TextParsing.h"
#include "services/NotificationService.h"

namespace quelvar {

namespace {

// The moment `date`'s clock shows `time` in `zone`, or absent when that day skips it: Qt moves a
// skipped time past the gap, which would start a session at a time nobody asked for.
std::optional<QDateTime> showing(QDate date, QTime time, const QTimeZone& zone)
{
    const QDateTime moment(date, time, zone);
    if (!moment.isValid() || moment.date() != date || moment.time() != time)
        return std::nullopt;
    return moment;
}

} // namespace

URLSchemeHandler::URLSchemeHandler(const Clock& clock, QTimeZone zone)
    : m_clock(clock)
    , m_zone(std::move(zone))
{
}

void URLSchemeHandler::attach(AppState& state)
{
    m_state = &state;
    const QStringList held = std::exchange(m_held, {});
    open(held);
}

void URLSchemeHandler::open(const QStringList& urls)
{
    for (const QString& url : urls)
        handle(url);
}

void URLSchemeHandler::handle(const QString& url)
{
    if (URLCommandRouter::schemeOf(url) != QLatin1String(URLCommandRouter::scheme))
        return;
    AppState* const state = m_state.data();
    if (!state) {
        if (m_held.size() < kMaximumHeld)
            m_held.append(url);
        else
            m_log.error("Dropped URL opened before start-up, %{public}ld are waiting already: %{private}s",
                        qint64(m_held.size()), url);
        return;
    }

    const URLCommand command = URLCommandRouter::parse(url);
    switch (command.kind) {
    case URLCommand::Kind::activate:
        applyActivation(*state, command.activation, url);
        break;
    case URLCommand::Kind::toggle:
        // While the machine is held awake, toggling means what a click on the tray icon means.
        if (state->isActive())
            state->toggle();
        else
            applyActivation(*state, command.activation, url);
        break;
    case URLCommand::Kind::deactivate:
        state->deactivateAll();
        break;
    case URLCommand::Kind::unknown:
        reportURLError(*state, QStringLiteral("Unknown command '") + command.word + QLatin1Char('\''),
                       QStringLiteral("Unknown command"), url);
        break;
    }
}

void URLSchemeHandler::applyActivation(AppState& state, const URLActivation& activation, const QString& url)
{
    switch (activation.kind) {
    case URLActivation::Kind::duration:
        state.activateManualSession(Duration::custom(activation.seconds), false);
        return;
    case URLActivation::Kind::invalidDuration:
        reportURLError(state, QStringLiteral("Invalid duration '") + activation.text + QLatin1Char('\''),
                       QStringLiteral("Invalid duration"), url);
        return;
    case URLActivation::Kind::profile:
        for (const Profile& profile : state.profiles()) {
            const std::optional<QString>& key = profile.localizationKey;
            if (activation.text == profile.name || (key && (activation.text == *key || activation.text == L(*key)))) {
                state.activateProfile(profile);
                return;
            }
        }
        reportURLError(state, QStringLiteral("Profile '") + activation.text + QStringLiteral("' not found"),
                       QStringLiteral("Profile not found"), url);
        return;
    case URLActivation::Kind::until:
        if (const std::optional<Date> until = parseUntilTime(activation.text, m_clock.now(), m_zone))
            state.activateManualSession(Duration::until(*until), false);
        else
            reportURLError(state, QStringLiteral("Invalid time '") + activation.text + QLatin1Char('\''),
                           QStringLiteral("Invalid time"), url);
        return;
    case URLActivation::Kind::indefinite:
        state.activateManualSession(Duration::indefinite(), false);
        return;
    }
}

std::optional<Date> URLSchemeHandler::parseUntilTime(const QString& text, Date now, const QTimeZone& zone)
{
    const QStringList pieces = text.split(QLatin1Char(':'));
    if (pieces.size() != 2 || pieces[0].isEmpty() || pieces[1].isEmpty())
        return std::nullopt;
    const std::optional<qint64> hour = TextParsing::parseInteger(pieces[0]);
    const std::optional<qint64> minute = TextParsing::parseInteger(pieces[1]);
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;

    const QDateTime nowInZone = now.toQDateTime().toTimeZone(zone);
    if (!nowInZone.isValid())
        return std::nullopt;
    const QTime time{static_cast<int>(*hour), static_cast<int>(*minute)};
    const QDate today = nowInZone.date();
    if (const std::optional<QDateTime> todays = showing(today, time, zone)) {
        if (Date::fromQDateTime(*todays) > now)
            return Date::fromQDateTime(*todays);
    } else if (Date::fromQDateTime(QDateTime(today, time, zone)) > now) {
        // Today's clock skips that time and the skip is still ahead.
        return std::nullopt;
    }
    // Passed already (or skipped earlier today): the same time tomorrow.
    if (const std::optional<QDateTime> tomorrows = showing(today.addDays(1), time, zone))
        return Date::fromQDateTime(*tomorrows);
    return std::nullopt;
}

void URLSchemeHandler::refuseTooLong(qint64 bytes)
{
    m_log.error("Refused a link of %{public}lld bytes from a later launch: too long to be handed over", bytes);
    if (AppState* const state = m_state.data())
        notifyURLError(*state, QStringLiteral("Link too long"));
}

void URLSchemeHandler::reportURLError(AppState& state, const QString& message, const QString& problem, const QString& url)
{
    m_log.error("%{public}s in URL: %{private}s", message, url);
    notifyURLError(state, problem);
}

void URLSchemeHandler::notifyURLError(AppState& state, const QString& problem)
{
    state.notificationService().send(QStringLiteral("url-scheme-error"), QString(NotificationService::displayName),
                                     L("notification.url_scheme_error", problem));
}

} // namespace quelvar
