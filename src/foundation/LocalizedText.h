#pragma once

#include "foundation/StringTable.h"

#include <QLocale>
#include <QString>

#include <initializer_list>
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

// The selected language: the table that L() reads and the locale that fills its arguments.
// Choosing the language is the business of the language switch; this is only the lookup.
// Main thread only.
namespace Localization {

// The language the program's texts are written in, and the table used when no other is chosen.
inline constexpr const char* kDevelopmentLanguage = "en";

// Posted on NotificationCenter::shared(), without user info, after every language switch (the
// core's `updateBundle`), so that open windows, the menu and notifications relocalise.
inline constexpr const char* languageChanged = "com.mirtel.languageChanged";

const StringTable& bundle();
const QLocale& locale();
// Selects a table and the locale of its language; used by the language switch.
void setBundle(StringTable table, const QLocale& locale);

// The folder holding one subfolder of tables per language; ":/strings" unless a test points it
// elsewhere. An empty path restores the default.
void setTableRoot(const QString& folder);
QString tableRoot();

// In tests: every key renders as "key(arg1|arg2)" (just "key" without arguments), so a test sees
// which text was chosen and with which arguments without depending on the wording.
void setPseudoLocalization(bool enabled);
bool isPseudoLocalization();

} // namespace Localization

// The localised text of `key` in the selected language. A missing key is logged as
// "Missing localization for key: %s" and the key itself is returned (unformatted).
QString L(const QString& key);
QString localizedFormat(const QString& key, std::initializer_list<LocalizedArgument> arguments);

// The key of the form a counted word takes for `count` in the selected language: `key` followed
// by ".one", ".few" or ".other". Czech: 1 is one, whole 2 to 4 and fractions are few ("1,5
// minuty"), the rest other; every other language: 1 is one, the rest other. Each table holds all
// three forms.
QString pluralKey(const QString& key, double count);

template <class... Args>
    requires(sizeof...(Args) > 0)
QString L(const QString& key, const Args&... arguments)
{
    return localizedFormat(key, {LocalizedArgument(arguments)...});
}

} // namespace quelvar
