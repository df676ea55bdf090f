/*
 * Turns the program's own links into calls on the state object. Each link passes through handle,
 * which drops other schemes, holds the link while no state object is attached, and otherwise
 * parses it and picks the action by command kind; activate and toggle links share applyActivation.
 * A bad link ends in reportURLError, which logs it and then sends the notice. attach replays the
 * held links through the same path, so early and late links are treated alike.
 */
#include "core/URLSchemeHandler.h"

#include "core/AppState.h"
#include "core/URLCommandRouter.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "foundation/TextParsing.h"
#include "models/Duration.h"
#include "services/NotificationService.h"

#include <algorithm>

namespace quelvar {

namespace {

// Digits only: a sign, a space or a decimal point makes the text no time of day.
std::optional<int> clockField(const QString& text, int largest)
{
    // The empty test is needed because all_of is true for an empty range. Comparing with u'0' and
    // u'9' also keeps out the digits of other scripts.
    if (text.isEmpty() || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const std::optional<qint64> value = TextParsing::parseInteger(text);
    // The limit is inclusive: with 23, "23" passes and "24" does not. The test runs on the 64-bit
    // value, so the cast below cannot cut off a larger number.
    if (!value || *value > largest)
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

// The clock is kept by reference and must outlive the handler.
URLSchemeHandler::URLSchemeHandler(const Clock& clock, QTimeZone zone)
    : m_clock(clock)
    , m_zone(std::move(zone))
{
}

void URLSchemeHandler::attach(AppState& state)
{
    // Set before the held links are opened, or handle would put them straight back into m_held.
    m_state = &state;
    // Emptying m_held first means a later attach does not carry out the same links again.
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
    // Tested before the hold, so links of another scheme take up none of the held places.
    if (URLCommandRouter::schemeOf(url) != QLatin1String(URLCommandRouter::scheme))
        return;
    // The QPointer turns null when the state object is destroyed, so a link that comes after that
    // is held as one before start-up is.
    AppState* const state = m_state.data();
    if (!state) {
        // The earliest links win: with 32 held, the next one is logged and dropped.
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
    // The link's own activation is looked at only when nothing is active, so a bad duration in a
    // toggle link goes unreported while the machine is held awake.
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
                       QStringLiteral("error.url.unknown_command"), url);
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
                       QStringLiteral("error.url.invalid_duration"), url);
        return;
    case URLActivation::Kind::profile:
        // The text may be the profile's name, its localization key or that key's text in the
        // user's language, matched exactly, letter case included. The first match in list order
        // wins.
        for (const Profile& profile : state.profiles()) {
            const std::optional<QString>& key = profile.localizationKey;
            if (activation.text == profile.name || (key && (activation.text == *key || activation.text == L(*key)))) {
                // Returning at once keeps the loop from running on over the list after the state
                // has changed.
                state.activateProfile(profile);
                return;
            }
        }
        reportURLError(state, QStringLiteral("Profile '") + activation.text + QStringLiteral("' not found"),
                       QStringLiteral("error.url.profile_not_found"), url);
        return;
    case URLActivation::Kind::until:
        if (const std::optional<Date> until = parseUntilTime(activation.text, m_clock.now(), m_zone))
            state.activateManualSession(Duration::until(*until), false);
        else
            reportURLError(state, QStringLiteral("Invalid time '") + activation.text + QLatin1Char('\''),
                           QStringLiteral("error.url.invalid_time"), url);
        return;
    case URLActivation::Kind::indefinite:
        state.activateManualSession(Duration::indefinite(), false);
        return;
    }
}

std::optional<Date> URLSchemeHandler::parseUntilTime(const QString& text, Date now, const QTimeZone& zone)
{
    // Empty pieces are kept, so "7:" gives two pieces and fails in clockField, while "7" gives one
    // and "7:30:00" three.
    const QStringList pieces = text.split(QLatin1Char(':'));
    if (pieces.size() != 2)
        return std::nullopt;
    const std::optional<int> hour = clockField(pieces[0], 23);
    const std::optional<int> minute = clockField(pieces[1], 59);
    if (!hour || !minute)
        return std::nullopt;

    // The custom-duration panel resolves a picked time the same way, so a link and the panel agree.
    const std::optional<Date> next = Duration::nextWallTime(*hour, *minute, now, zone);
    if (!next)
        return std::nullopt;
    // Where the clock skips that time before it next shows it, the resolution is the end of the gap:
    // a link cannot ask what was meant, so it is refused rather than started at a time nobody typed.
    const QTime shown = next->toQDateTime().toTimeZone(zone).time();
    // Where the clock jumps from 2:00 to 3:00, "2:30" resolves to 3:00 that day; the hour 3
    // differs from the 2 asked for, so the result is absent.
    if (shown.hour() != *hour || shown.minute() != *minute)
        return std::nullopt;
    return next;
}

// There is no link text to quote or hold here, only its size. Without a state object the log line
// is all that remains, since the notification service is reached through it.
void URLSchemeHandler::refuseTooLong(qint64 bytes)
{
    m_log.error("Refused a link of %{public}lld bytes: longer than a link the program carries out", bytes);
    if (AppState* const state = m_state.data())
        notifyURLError(*state, QStringLiteral("error.url.too_long"));
}

void URLSchemeHandler::reportURLError(AppState& state, const QString& message, const QString& problemKey, const QString& url)
{
    m_log.error("%{public}s in URL: %{private}s", message, url);
    notifyURLError(state, problemKey);
}

void URLSchemeHandler::notifyURLError(AppState& state, const QString& problemKey)
{
    // The problem's text is looked up first and then placed into the general text of the notice.
    state.notificationService().send(QStringLiteral("url-scheme-error"), QString(NotificationService::displayName),
                                     L("notification.url_scheme_error", L(problemKey)));
}

} // namespace quelvar
