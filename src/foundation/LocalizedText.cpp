/*
 * Turns text keys into display text through one selection shared by the whole program: a string
 * table, a locale and a pseudo flag. The first lookup loads the development language's table
 * unless setBundle has already supplied one. L is localizedFormat without arguments; outside
 * pseudo mode the key's text is found in the table and its numbered placeholders are filled with
 * arguments written in the selected locale. pluralKey only builds a key, so its result still has
 * to be looked up.
 */
#include "foundation/LocalizedText.h"

#include "foundation/Logger.h"

#include <cmath>

namespace quelvar {

namespace {

const Logger& localizedTextLogger()
{
    static const Logger instance(QStringLiteral("Localization"));
    return instance;
}

QString& tableRootOverride()
{
    static QString root;
    return root;
}

struct Selection {
    StringTable table;
    QLocale locale = QLocale::system();
    bool pseudo = false;
    bool loaded = false;
};

Selection& stored()
{
    static Selection current;
    return current;
}

// The development language's table until one is chosen.
Selection& selection()
{
    Selection& current = stored();
    if (!current.loaded) {
        // Set before the load, so a lookup made while loading would get the still empty table
        // instead of starting the load again.
        current.loaded = true;
        current.table = StringTable::load(QString::fromLatin1(Localization::kDevelopmentLanguage), Localization::tableRoot());
    }
    return current;
}

// Shows the key in place of its text: key "a.b" with arguments 3 and "x" gives "a.b(3|x)".
QString pseudoText(const QString& key, std::initializer_list<LocalizedArgument> arguments, const QLocale& locale)
{
    if (arguments.size() == 0)
        return key;
    QStringList parts;
    for (const LocalizedArgument& argument : arguments)
        parts.append(argument.toString(locale));
    return key + u'(' + parts.join(u'|') + u')';
}

// Fills %1…%99 in one pass, so an argument that itself contains "%2" is never expanded again.
QString fillPlaceholders(const QString& format, std::initializer_list<LocalizedArgument> arguments, const QLocale& locale)
{
    QStringList values;
    for (const LocalizedArgument& argument : arguments)
        values.append(argument.toString(locale));
    QString out;
    out.reserve(format.size() + 16);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'%' && i + 1 < format.size() && format[i + 1].isDigit()) {
            qsizetype j = i + 1;
            int index = 0;
            // Reads at most two digits, so "%123" is placeholder 12 followed by a literal "3".
            while (j < format.size() && format[j].isDigit() && j - i <= 2)
                index = index * 10 + format[j++].digitValue();
            // A number without an argument, such as "%0" or "%3" with two arguments, stays in the
            // text as written.
            if (index >= 1 && index <= values.size()) {
                out += values[index - 1];
                // The loop's own increment then lands on the first character after the
                // placeholder.
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QString LocalizedArgument::toString(const QLocale& selected) const
{
    // The language's digits and decimal sign, but no thousands separators: a number in a text is
    // a count, a percentage or an error code, and "-536 870 207" would not read as a code.
    QLocale locale = selected;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return std::visit(
        [&locale](const auto& v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return v;
            else if constexpr (std::is_same_v<T, qint64>)
                return locale.toString(v);
            else
                return locale.toString(v, 'g', QLocale::FloatingPointShortest);
        },
        m_value);
}

namespace Localization {

const StringTable& bundle()
{
    return selection().table;
}

const QLocale& locale()
{
    return selection().locale;
}

// The pseudo flag is left as it was. References from bundle() and locale() stay valid but now show
// the new contents.
void setBundle(StringTable table, const QLocale& newLocale)
{
    // Start-up chooses a table before any text is looked up: the default one is never read then.
    Selection& current = stored();
    current.loaded = true;
    current.table = std::move(table);
    current.locale = newLocale;
}

// Takes effect only for later calls of tableRoot; a table already loaded is not read again.
void setTableRoot(const QString& folder)
{
    tableRootOverride() = folder;
}

QString tableRoot()
{
    const QString& root = tableRootOverride();
    return root.isEmpty() ? QStringLiteral(":/strings") : root;
}

void setPseudoLocalization(bool enabled)
{
    selection().pseudo = enabled;
}

bool isPseudoLocalization()
{
    return selection().pseudo;
}

} // namespace Localization

QString localizedFormat(const QString& key, std::initializer_list<LocalizedArgument> arguments)
{
    const Selection& current = selection();
    if (current.pseudo)
        return pseudoText(key, arguments, current.locale);
    const QString* text = current.table.find(key);
    if (!text) {
        localizedTextLogger().error("Missing localization for key: %s", key);
        return key;
    }
    return arguments.size() == 0 ? *text : fillPlaceholders(*text, arguments, current.locale);
}

QString pluralKey(const QString& key, double count)
{
    const auto form = [count]() -> const char* {
        if (count == 1.0)
            return "one";
        // The finite check matters for NaN, which differs from its own truncation and would
        // otherwise be taken for a fraction.
        if (Localization::bundle().languageCode() != QLatin1String("cs") || !std::isfinite(count))
            return "other";
        if (std::trunc(count) != count)
            return "few";
        // For "cs", 1.5 and 3 give "few", while 0, 5 and -3 give "other".
        return count >= 2.0 && count <= 4.0 ? "few" : "other";
    };
    return key + QLatin1Char('.') + QLatin1String(form());
}

QString L(const QString& key)
{
    return localizedFormat(key, {});
}

} // namespace quelvar
