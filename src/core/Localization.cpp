#include "core/Localization.h"

#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"

#include <QDir>
#include <QFile>

namespace quelvar {

namespace {

const Logger& localizationLog()
{
    static const Logger log(QStringLiteral("Localization"));
    return log;
}

struct Selection {
    StringTable table;
    QLocale locale = QLocale::system();
    bool pseudo = false;
    bool loaded = false;
};

// Where the tables and the system's preferred languages come from; tests replace both.
struct Sources {
    QString tableRoot;
    Localization::PreferredLanguagesProvider preferredLanguages;
};

Sources& sources()
{
    static Sources current;
    return current;
}

const QString& defaultTableRoot()
{
    static const QString root = QStringLiteral(":/strings");
    return root;
}

Selection& selection()
{
    static Selection current;
    if (!current.loaded) {
        current.loaded = true;
        current.table = StringTable::load(QString::fromLatin1(Localization::kDevelopmentLanguage));
    }
    return current;
}

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            const QChar next = text[++i];
            if (next == u'n')
                out += u'\n';
            else if (next == u't')
                out += u'\t';
            else
                out += next;
        } else {
            out += c;
        }
    }
    return out;
}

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
            while (j < format.size() && format[j].isDigit() && j - i <= 2)
                index = index * 10 + format[j++].digitValue();
            if (index >= 1 && index <= values.size()) {
                out += values[index - 1];
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QString LocalizedArgument::toString(const QLocale& locale) const
{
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

StringTable::StringTable(QString languageCode, QHash<QString, QString> texts)
    : m_languageCode(std::move(languageCode))
    , m_texts(std::move(texts))
{
}

QHash<QString, QString> StringTable::parse(const QString& contents, QStringList* errors)
{
    QHash<QString, QString> texts;
    const QStringList lines = contents.split(u'\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QStringView line = QStringView(lines[number]).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        const QStringView key = equals > 0 ? line.left(equals).trimmed() : QStringView();
        if (key.isEmpty() || key.contains(u' ')) {
            if (errors)
                errors->append(QStringLiteral("line %1: expected \"key = text\"").arg(number + 1));
            continue;
        }
        if (texts.contains(key.toString()) && errors)
            errors->append(QStringLiteral("line %1: duplicate key %2").arg(number + 1).arg(key));
        texts.insert(key.toString(), unescape(line.mid(equals + 1).trimmed()));
    }
    return texts;
}

StringTable StringTable::load(const QString& languageCode)
{
    // A code is one folder name; anything that could climb out of the table root has no table.
    if (languageCode.isEmpty() || languageCode.contains(u'/') || languageCode.contains(u'\\') || languageCode.startsWith(u'.'))
        return {};
    const QDir folder(Localization::tableRoot() + u'/' + languageCode);
    if (!folder.exists())
        return {};
    QHash<QString, QString> texts;
    const QStringList files = folder.entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            localizationLog().error("Could not read string table %{public}s", file.fileName());
            continue;
        }
        QStringList errors;
        const QHash<QString, QString> parsed = parse(QString::fromUtf8(file.readAll()), &errors);
        for (const QString& error : std::as_const(errors))
            localizationLog().error("String table %{public}s: %{public}s", file.fileName(), error);
        // One key belongs to one area; a second definition in a later file would silently win.
        for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) {
            if (texts.contains(it.key()))
                localizationLog().error("String table %{public}s: key %{public}s is already defined in another file",
                                        file.fileName(), it.key());
        }
        texts.insert(parsed);
    }
    return StringTable(languageCode, std::move(texts));
}

const QString* StringTable::find(const QString& key) const
{
    const auto it = m_texts.constFind(key);
    return it == m_texts.cend() ? nullptr : &it.value();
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

void setBundle(StringTable table, const QLocale& newLocale)
{
    Selection& current = selection();
    current.table = std::move(table);
    current.locale = newLocale;
}

QString languageCode(const QString& identifier)
{
    // Read from the text, not through QLocale: QLocale maps a language it does not know to "C",
    // which would hide the identifier. POSIX names ("cs_CZ.UTF-8", "cs@euro") end the subtag too.
    qsizetype end = 0;
    while (end < identifier.size() && !QStringView(u"-_.@").contains(identifier[end]))
        ++end;
    if (end == 0)
        return identifier;
    return identifier.left(end).toLower();
}

QString resolvedSystemLanguageCode(const QStringList& preferredLanguages, const QStringList& supported,
                                   const QString& fallback)
{
    for (const QString& identifier : preferredLanguages) {
        const QString code = languageCode(identifier);
        if (supported.contains(code))
            return code;
    }
    return fallback;
}

std::optional<StringTable> lprojBundle(const QString& code)
{
    StringTable table = StringTable::load(code);
    if (!table.isValid())
        return std::nullopt;
    return table;
}

StringTable mainBundle()
{
    return StringTable::load(QString::fromLatin1(kDevelopmentLanguage));
}

QStringList availableLanguages()
{
    return QDir(tableRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void updateBundle(AppLanguage language)
{
    QString code;
    std::optional<StringTable> table;
    if (language == AppLanguage::system) {
        // Where none of the system's languages is supported, the closest table the program has
        // for them, else the development language.
        const QStringList preferred = preferredLanguages();
        const QString fallback = resolvedSystemLanguageCode(preferred, availableLanguages(),
                                                            QString::fromLatin1(kDevelopmentLanguage));
        code = resolvedSystemLanguageCode(preferred, {QStringLiteral("cs"), QStringLiteral("en")}, fallback);
        table = lprojBundle(code);
    } else {
        code = AppLanguages::rawValue(language);
        table = lprojBundle(code);
        if (!table)
            localizationLog().error("Missing %s.lproj bundle — falling back to main bundle", code);
    }
    setBundle(table ? std::move(*table) : mainBundle(), QLocale(code));
    NotificationCenter::shared().post(QString::fromLatin1(languageChanged));
}

void setTableRoot(const QString& folder)
{
    sources().tableRoot = folder;
}

QString tableRoot()
{
    const QString& root = sources().tableRoot;
    return root.isEmpty() ? defaultTableRoot() : root;
}

void setPreferredLanguagesProvider(PreferredLanguagesProvider provider)
{
    sources().preferredLanguages = std::move(provider);
}

QStringList preferredLanguages()
{
    const PreferredLanguagesProvider& provider = sources().preferredLanguages;
    return provider ? provider() : QLocale::system().uiLanguages();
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
        localizationLog().error("Missing localization for key: %s", key);
        return key;
    }
    return arguments.size() == 0 ? *text : fillPlaceholders(*text, arguments, current.locale);
}

QString L(const QString& key)
{
    return localizedFormat(key, {});
}

} // namespace quelvar
