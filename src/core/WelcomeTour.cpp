/*
 * Works out from version numbers when the tour is due and what it contains. pendingOccasion
 * compares the stored version with the running one and yields an Occasion, from which steps and
 * notes build the tour. notes, isNew and isNewInSettings share isUnseen, so the notes and the
 * "new" badges follow one rule. Keys are turned into Version values before they are ordered,
 * because the table itself is sorted as text. Nothing here stores the last-seen version, so an
 * occasion stays due until a caller does.
 */
#include "core/WelcomeTour.h"

#include "Version.h"
#include "foundation/UserDefaults.h"

#include <algorithm>
#include <charconv>

namespace quelvar::WelcomeTour {

namespace {

// A piece of a version: a whole decimal integer with at most one leading sign; anything else,
// "+-5" among them, counts 0.
qint64 versionPiece(QStringView piece)
{
    const bool hasSign = piece.startsWith(u'+') || piece.startsWith(u'-');
    const QStringView unsignedPart = hasSign ? piece.mid(1) : piece;
    // Requiring a digit right after the sign rejects a second sign, which from_chars could
    // otherwise read as a minus once a plus has been cut off.
    if (unsignedPart.isEmpty() || unsignedPart.front() < u'0' || unsignedPart.front() > u'9')
        return 0;
    // from_chars reads a minus but not a plus.
    const QByteArray digits = (piece.startsWith(u'+') ? unsignedPart : piece).toUtf8();
    qint64 value = 0;
    const char* end = digits.constData() + digits.size();
    const auto [stop, error] = std::from_chars(digits.constData(), end, value);
    // The whole piece must be used up: "10-beta" stops at the hyphen and counts 0, so "1.10-beta"
    // becomes just 1. A number too large for 64 bits sets the error and counts 0 too.
    if (error != std::errc() || stop != end)
        return 0;
    return value;
}

Note note(const char* symbol, const char* id, std::optional<Step> setUpIn = std::nullopt,
          std::optional<Feature> feature = std::nullopt)
{
    // The id "menu_fixes" gives the keys "tour.news.menu_fixes.title" and
    // "tour.news.menu_fixes.detail".
    const QString key = QStringLiteral("tour.news.") + QLatin1StringView(id);
    return Note{QString::fromLatin1(symbol), key + QStringLiteral(".title"), key + QStringLiteral(".detail"), setUpIn,
                feature};
}

// A release: its key and its version.
struct Release {
    // Kept beside the parsed version because the table is looked up by the exact key, which cannot
    // be rebuilt from a version whose trailing zeros are gone.
    QString key;
    Version version;
};

// The releases whose version is at most `current` and newer than what the user has seen: newer than
// the last-seen version when there is one, else on the current major.minor line.
bool isUnseen(const Version& release, const Version& current, const std::optional<Version>& lastSeen)
{
    // With 1.9 last seen and 1.11 running, 1.10 and 1.11 are unseen and 1.9 is not. With no
    // last-seen version, only 1.11 is.
    if (current < release)
        return false;
    if (lastSeen)
        return *lastSeen < release;
    return release.majorMinor() == current.majorMinor();
}

} // namespace

Version::Version(QStringView text)
{
    for (QStringView piece : text.split(u'.', Qt::SkipEmptyParts))
        m_parts.append(versionPiece(piece));
    // Equality compares the lists, so "1.10" and "1.10.0" would differ if the zeros stayed. Only
    // trailing ones go: "1.0.3" keeps its middle zero.
    while (!m_parts.isEmpty() && m_parts.constLast() == 0)
        m_parts.removeLast();
}

std::pair<qint64, qint64> Version::majorMinor() const
{
    // The defaults also restore dropped zeros: "2.0" is stored as the single piece 2 and gives (2,
    // 0).
    return {m_parts.value(0, 0), m_parts.value(1, 0)};
}

std::strong_ordering Version::operator<=>(const Version& other) const
{
    // Pieces compare as numbers, so 1.9 comes before 1.10, although as text "1.10" comes before
    // "1.9".
    return std::lexicographical_compare_three_way(m_parts.cbegin(), m_parts.cend(), other.m_parts.cbegin(),
                                                  other.m_parts.cend());
}

const ReleaseNotes& releaseNotes()
{
    // QMap iterates by key text, here 1.10, 1.11, 1.9, whatever the order written. Code that needs
    // version order must compare Version values. Within a release, the order written is the order
    // shown.
    static const ReleaseNotes table{
        {QStringLiteral("1.11"), {note("folder", "app_file_name")}},
        {QStringLiteral("1.10"),
         {note("sidebar.left", "settings_redesign"), note("rectangle.stack", "profile_inheritance"),
          note("laptopcomputer", "icon_and_fixes")}},
        {QStringLiteral("1.9"),
         {note("terminal", "agent_trigger", Step::activation, Feature::agentTrigger),
          note("hand.thumbsup", "menu_bar_icon", Step::basics, Feature::menuBarIcon),
          note("wrench.and.screwdriver", "menu_fixes")}},
    };
    return table;
}

QString bundleVersion()
{
    const QString version = QString::fromLatin1(kVersion);
    // "0" parses to the empty version, which is below each release in the table, so such a build
    // has no notes to present.
    return version.isEmpty() ? QStringLiteral("0") : version;
}

std::optional<Occasion> pendingOccasion(const UserDefaults& defaults, const QString& currentVersion,
                                        bool hasSeenOnboarding)
{
    const std::optional<QString> lastSeen = defaults.string(QString::fromLatin1(lastSeenVersionKey));
    // With nothing stored, the onboarding flag tells an existing user from a new one.
    if (!lastSeen)
        return hasSeenOnboarding ? Occasion::update(std::nullopt) : Occasion::firstLaunch();
    // Stored "1.10" against current "1.10.0" is an update here, yet the two are equal as versions.
    // notes then finds no newer release, and steps leaves out the what's-new step; the same
    // happens after a downgrade.
    if (*lastSeen == currentVersion)
        return std::nullopt;
    return Occasion::update(*lastSeen);
}

QList<Note> notes(const Occasion& occasion, const QString& currentVersion, const ReleaseNotes& table)
{
    if (!occasion.isUpdate())
        return {};
    const Version current(currentVersion);
    std::optional<Version> lastSeen;
    // An absent version must stay absent. An empty Version is smaller than each release, so it
    // would bring in all the notes up to the current version instead of the current line's.
    if (occasion.from)
        lastSeen = Version(*occasion.from);

    QList<Release> kept;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        Version version(it.key());
        if (isUnseen(version, current, lastSeen))
            kept.append({it.key(), std::move(version)});
    }
    // The map delivered the releases in text order, so they are sorted by version here, newest
    // first: 1.11, 1.10, 1.9.
    std::stable_sort(kept.begin(), kept.end(), [](const Release& a, const Release& b) { return b.version < a.version; });

    QList<Note> result;
    for (const Release& release : std::as_const(kept))
        result += table.value(release.key);
    return result;
}

QList<Step> steps(const Occasion& occasion, const QString& currentVersion, bool hasBattery)
{
    QList<Step> result;
    for (Step step : allCases<Step>()) {
        switch (step) {
        case Step::basics:
        case Step::activation:
        case Step::done:
            result.append(step);
            break;
        case Step::closedLid:
        case Step::battery:
            if (hasBattery)
                result.append(step);
            break;
        case Step::whatsNew:
            // Uses the default table, as the tour model does for its notes, so the step appears
            // only when there is something to show on it.
            if (occasion.isUpdate() && !notes(occasion, currentVersion).isEmpty())
                result.append(step);
            break;
        }
    }
    return result;
}

std::optional<QString> introducedIn(Feature feature, const ReleaseNotes& table)
{
    // The whole table is searched, since the first match in text order need not be the earliest: a
    // feature named in both 1.10 and 1.9 is met in 1.10 first, but 1.9 is the answer.
    std::optional<Release> earliest;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QList<Note>& notesOfRelease = it.value();
        if (std::none_of(notesOfRelease.cbegin(), notesOfRelease.cend(), [feature](const Note& n) { return n.feature == feature; }))
            continue;
        Version version(it.key());
        if (!earliest || version < earliest->version)
            earliest = Release{it.key(), std::move(version)};
    }
    if (!earliest)
        return std::nullopt;
    return earliest->key;
}

bool isNew(Feature feature, const Occasion& occasion, const QString& version, const ReleaseNotes& table)
{
    if (!occasion.isUpdate())
        return false;
    const std::optional<QString> introduced = introducedIn(feature, table);
    // A feature that no release note names never counts as new.
    if (!introduced)
        return false;
    std::optional<Version> lastSeen;
    if (occasion.from)
        lastSeen = Version(*occasion.from);
    // A feature introduced in 1.9 is new to a user who updates from 1.8 to 1.10, but not to one
    // who comes from 1.9.
    return isUnseen(Version(*introduced), Version(version), lastSeen);
}

bool isNewInSettings(Feature feature, const QString& runningVersion, const ReleaseNotes& table)
{
    const std::optional<QString> introduced = introducedIn(feature, table);
    if (!introduced)
        return false;
    // Passing no last-seen version ties the mark to the running version alone: a feature of 1.9 is
    // marked in 1.9 and 1.9.3, and no longer in 1.10.
    return isUnseen(Version(*introduced), Version(runningVersion), std::nullopt);
}

} // namespace quelvar::WelcomeTour
