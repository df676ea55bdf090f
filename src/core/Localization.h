#pragma once

#include "models/AppLanguage.h"

#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <variant>

namespace quelvar {

// One argument of a localised format. Numbers are formatted in the selected language's locale.
class LocalizedArgument {
public:
    using Value = std::variant<qint64, double, QString>;

    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    LocalizedArgument(T value) : m_value(static_cast<qint64>(value))
    {
    }
    LocalizedArgument(double value) : m_value(value) {}
    LocalizedArgument(float value) : m_value(static_cast<double>(value)) {}
    LocalizedArgument(const QString& value) : m_value(value) {}
    LocalizedArgument(const char* value) : m_value(QString::fromUtf8(value)) {}

    const Value& value() const { return m_value; }
    // The argument as text in `locale`.
    QString toString(const QLocale& locale) const;

private:
    Value m_value;
};

// The texts of one language: key → text, read from the string tables under
// "<table root>/<language code>/" (":/strings/<language code>/" in the program). A text may hold
// placeholders %1, %2, … for the arguments.
class StringTable {
public:
    StringTable() = default;
    StringTable(QString languageCode, QHash<QString, QString> texts);

    // The table of a language shipped with the program; an empty, invalid table when there is none.
    // All "*.strings" files of the language's folder, one per area, make up one table.
    static StringTable load(const QString& languageCode);
    // Parses one table file: "key = text" per line; "#" starts a comment line; in the text, "\n"
    // is a line break and "\\" a backslash. Malformed lines are reported through `errors`.
    static QHash<QString, QString> parse(const QString& contents, QStringList* errors = nullptr);

    bool isValid() const { return !m_languageCode.isEmpty(); }
    const QString& languageCode() const { return m_languageCode; }
    const QHash<QString, QString>& texts() const { return m_texts; }
    const QString* find(const QString& key) const;

private:
    QString m_languageCode;
    QHash<QString, QString> m_texts;
};

// The selected language: the table that L() reads and the locale that fills its arguments, and the
// switch between languages. Main thread only.
namespace Localization {

// The language the program's texts are written in, and the table used when no other is chosen.
inline constexpr const char* kDevelopmentLanguage = "en";

// Posted on NotificationCenter::shared(), without user info, after every language switch, so that
// open windows, the menu and notifications relocalise.
inline constexpr const char* languageChanged = "com.mirtel.languageChanged";

const StringTable& bundle();
const QLocale& locale();
// Selects a table and the locale of its language; used by the language switch.
void setBundle(StringTable table, const QLocale& locale);

// Switches to `language`: its table (or, for `system`, the table of the first of the system's
// preferred languages that the program supports) and the locale of its language code, then posts
// `languageChanged`. A fixed language without a table logs and falls back to the main table.
void updateBundle(AppLanguage language);

// The first preferred language, in order, whose language code is one of `supported` (compared
// exactly); `fallback` when none is, even if `fallback` itself is not supported.
QString resolvedSystemLanguageCode(const QStringList& preferredLanguages, const QStringList& supported,
                                   const QString& fallback);
// The language code of a locale identifier, read from its text ("cs-CZ", "cs_CZ.UTF-8" → "cs"); the
// identifier itself when it has no leading language subtag.
QString languageCode(const QString& identifier);

// The table of language `code` when the program ships one.
std::optional<StringTable> lprojBundle(const QString& code);
// The development-language table: what is shown when no table of the chosen language exists.
StringTable mainBundle();
// The codes of the languages that have a table, sorted.
QStringList availableLanguages();

// The folder holding one subfolder of tables per language; ":/strings" unless a test points it
// elsewhere. An empty path restores the default.
void setTableRoot(const QString& folder);
QString tableRoot();

// The system's preferred interface languages, most preferred first. QLocale::system().uiLanguages()
// unless a test installs its own provider; an empty provider restores the default.
using PreferredLanguagesProvider = std::function<QStringList()>;
void setPreferredLanguagesProvider(PreferredLanguagesProvider provider);
QStringList preferredLanguages();

// In tests: every key renders as "key(arg1|arg2)" (just "key" without arguments), so a test sees
// which text was chosen and with which arguments without depending on the wording.
void setPseudoLocalization(bool enabled);
bool isPseudoLocalization();

} // namespace Localization

// The localised text of `key` in the selected language. A missing key is logged as
// "Missing localization for key: %s" and the key itself is returned (unformatted).
QString L(const QString& key);
QString localizedFormat(const QString& key, std::initializer_list<LocalizedArgument> arguments);

template <class... Args>
    requires(sizeof...(Args) > 0)
QString L(const QString& key, const Args&... arguments)
{
    return localizedFormat(key, {LocalizedArgument(arguments)...});
}

} // namespace quelvar
