#include "core/Localization.h"

#include "foundation/Logger.h"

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
    const QDir folder(QStringLiteral(":/strings/") + languageCode);
    if (languageCode.isEmpty() || !folder.exists())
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
