#pragma once

#include <QHash>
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

// The texts of one language: key → text, read from the string tables under
// ":/strings/<language code>/". A text may hold placeholders %1, %2, … for the arguments.
class StringTable {
public:
    StringTable() = default;
    StringTable(QString languageCode, QHash<QString, QString> texts);

    // The table of a language shipped with the program; an empty, invalid table when there is none.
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

// The selected language: the table that L() reads and the locale that fills its arguments.
// Main thread only.
namespace Localization {

// The language the program's texts are written in, and the table used when no other is chosen.
inline constexpr const char* kDevelopmentLanguage = "en";

const StringTable& bundle();
const QLocale& locale();
// Selects a table and the locale of its language; used by the language switch.
void setBundle(StringTable table, const QLocale& locale);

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
