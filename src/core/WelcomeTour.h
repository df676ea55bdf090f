#pragma once

#include "models/RawStringEnum.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <array>
#include <compare>
#include <optional>
#include <utility>

namespace quelvar {

class UserDefaults;

// The welcome tour's data and rules: when the tour is due and why, which steps it shows, which
// release notes it presents, and whether a feature still counts as new. Pure values and functions;
// the live state of an open tour is WelcomeTourModel.
namespace WelcomeTour {

// Where the version for which the tour was last offered is stored (a string). The tour window
// writes it before it shows a due tour; nothing else writes or removes it.
inline constexpr const char* lastSeenVersionKey = "welcomeTourLastSeenVersion";

// The steps in the order every tour shows them. Raw values are the case names.
enum class Step { whatsNew, basics, closedLid, activation, battery, done };

// A capability that carries a "new" badge while it is new to the user.
enum class Feature { agentTrigger, menuBarIcon };

// Why the tour is shown: a first launch, or an update from the version last seen (absent when none
// was recorded, as for a user who saw the onboarding before versions were recorded, or a tour
// opened on request). A tour opened on request presents what an update would, but nothing was
// updated: `onRequest` keeps it from saying so.
struct Occasion {
    enum class Kind { firstLaunch, update };
    Kind kind = Kind::firstLaunch;
    std::optional<QString> from;
    bool onRequest = false;

    static Occasion firstLaunch() { return {}; }
    static Occasion update(std::optional<QString> lastSeen) { return {Kind::update, std::move(lastSeen), false}; }
    static Occasion requested() { return {Kind::update, std::nullopt, true}; }
    bool isUpdate() const { return kind == Kind::update; }
    bool operator==(const Occasion&) const = default;
};

// One release note: a symbol name, its title and detail keys, the step where the user can set the
// feature up and the feature it introduces, when there are such.
struct Note {
    QString symbol;
    QString titleKey;
    QString detailKey;
    std::optional<Step> setUpIn;
    std::optional<Feature> feature;
    bool operator==(const Note&) const = default;
};

// A dotted version number. Parsing never fails: empty pieces are skipped, a piece that is not a
// decimal integer (at most one leading sign) or that overflows counts 0, and trailing zeros are
// dropped, so "1.10", "1.10.0" and "1.10.0.0" are equal and "0", "" and "abc" are the empty
// version, smaller than every other. Ordering is piece by piece; a prefix is smaller.
class Version {
public:
    Version() = default;
    explicit Version(QStringView text);

    const QList<qint64>& parts() const { return m_parts; }
    // The first two pieces, 0 where missing: "2" is (2, 0).
    std::pair<qint64, qint64> majorMinor() const;

    bool operator==(const Version&) const = default;
    std::strong_ordering operator<=>(const Version& other) const;

private:
    QList<qint64> m_parts;
};

// Release notes by version key, each release's notes in their order.
using ReleaseNotes = QMap<QString, QList<Note>>;

// The program's release notes; built once, never changed.
const ReleaseNotes& releaseNotes();

// The program's version as shown and compared ("0" when the build carries none).
QString bundleVersion();

// The occasion due at start-up, or none. Compares the stored last-seen version with the current
// one as strings: any difference, a downgrade included, is an update. Reads only.
std::optional<Occasion> pendingOccasion(const UserDefaults& defaults, const QString& currentVersion,
                                        bool hasSeenOnboarding);

// The notes a tour presents, newest release first: none on a first launch; after an update, the
// releases newer than the last-seen version up to the current one, or, with no last-seen version,
// those of the current major.minor line up to the current version.
QList<Note> notes(const Occasion& occasion, const QString& currentVersion,
                  const ReleaseNotes& table = releaseNotes());

// The steps of a tour, in order: basics, activation and done always; closed lid and battery on a
// machine with a battery; what's new for an update that has notes to show.
QList<Step> steps(const Occasion& occasion, const QString& currentVersion, bool hasBattery);

// The version key of the earliest release whose notes name `feature`, or none.
std::optional<QString> introducedIn(Feature feature, const ReleaseNotes& table = releaseNotes());

// Whether `feature` is new to the user of a tour for `version` on `occasion`: never on a first
// launch; otherwise by the same rule as the notes, applied to the feature's introducing release.
bool isNew(Feature feature, const Occasion& occasion, const QString& version,
           const ReleaseNotes& table = releaseNotes());

// Whether the settings window marks `feature` as new: the running version has reached the release
// that introduced it and is on the same major.minor line.
bool isNewInSettings(Feature feature, const QString& runningVersion = bundleVersion(),
                     const ReleaseNotes& table = releaseNotes());

} // namespace WelcomeTour

template <>
struct RawStringEnumCases<WelcomeTour::Step> {
    static constexpr const char* typeName = "Step";
    static constexpr std::array names{"whatsNew", "basics", "closedLid", "activation", "battery", "done"};
};

// Features have no stored form; the names only carry them to the views.
template <>
struct RawStringEnumCases<WelcomeTour::Feature> {
    static constexpr const char* typeName = "Feature";
    static constexpr std::array names{"agentTrigger", "menuBarIcon"};
};

} // namespace quelvar
