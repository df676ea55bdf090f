#pragma once

#include "core/URLCommand.h"
#include "foundation/Date.h"
#include "foundation/Logger.h"

#include <QPointer>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace quelvar {

class AppState;
class Clock;

// Carries out the program's own addresses ("mirtel://activate?duration=90", "…?profile=Work",
// "…?until=7:30", "mirtel://toggle", "mirtel://deactivate") on the state object. They come from the
// command line or from a second launch that hands them over; they may come from any program, so a
// bad one changes nothing and is reported (a log line that quotes it, and a notification that does
// not), never returned.
//
// Addresses are taken as raw text (see URLCommandRouter). Main thread only.
class URLSchemeHandler {
public:
    // The time of day in "until" is read in `zone`.
    explicit URLSchemeHandler(const Clock& clock, QTimeZone zone = QTimeZone::systemTimeZone());

    // The state object the addresses act on. Addresses opened before it exists are held and
    // carried out now, in order.
    void attach(AppState& state);

    // Each address on its own, in the order given: a bad one does not stop the next. Addresses of
    // another scheme (letter case included) are skipped without a word.
    void open(const QStringList& urls);
    void handle(const QString& url);
    // A link of `bytes` bytes that was too long to be handed over: refused as a bad link is.
    void refuseTooLong(qint64 bytes);

    // "H:M" (digits only) as the next moment after `now` at which the clock of `zone` shows it:
    // today's when still ahead, else tomorrow's; a repeated time counts from its first moment.
    // Absent for anything else, and for a time that the clock skips before it next shows it.
    static std::optional<Date> parseUntilTime(const QString& text, Date now, const QTimeZone& zone);

    // Addresses held back while no state object is attached, at most this many.
    static constexpr qsizetype kMaximumHeld = 32;

private:
    void applyActivation(AppState& state, const URLActivation& activation, const QString& url);
    // One log line with `message` (English, for whoever reads the log), which quotes the part of
    // the link at fault, and one notice that names only the problem, in the user's language by
    // its key `problemKey`: a link may carry what its sender keeps private, and only the
    // program's own log may hold it.
    void reportURLError(AppState& state, const QString& message, const QString& problemKey, const QString& url);
    void notifyURLError(AppState& state, const QString& problemKey);

    const Clock& m_clock;
    QTimeZone m_zone;
    QPointer<AppState> m_state;
    QStringList m_held;
    Logger m_log{QStringLiteral("URLScheme")};
};

} // namespace quelvar
