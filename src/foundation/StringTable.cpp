#include "foundation/StringTable.h"

#include "foundation/Logger.h"

#include <QDir>
#include <QFile>

#include <future>
#include <optional>

namespace quelvar {

namespace {

const Logger& stringTableLogger()
{
    static const Logger instance(QStringLiteral("Localization"));
    return instance;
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

} // namespace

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

namespace {

// A table and what was wrong with its files, to be logged by the thread that takes it.
struct Reading {
    StringTable table;
    QStringList problems;
};

Reading read(const QString& languageCode, const QString& root)
{
    // A code is one folder name; anything that could climb out of the table root has no table.
    if (languageCode.isEmpty() || languageCode.contains(u'/') || languageCode.contains(u'\\') || languageCode.startsWith(u'.'))
        return {};
    const QDir folder(root + u'/' + languageCode);
    if (!folder.exists())
        return {};
    Reading reading;
    QHash<QString, QString> texts;
    // Filtered by hand: a name filter compiles a regular expression, which costs more than the
    // listing itself at every start.
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        if (!name.endsWith(QLatin1StringView(".strings")))
            continue;
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            reading.problems.append(QStringLiteral("Could not read string table %1").arg(file.fileName()));
            continue;
        }
        QStringList errors;
        const QHash<QString, QString> parsed = StringTable::parse(QString::fromUtf8(file.readAll()), &errors);
        for (const QString& error : std::as_const(errors))
            reading.problems.append(QStringLiteral("String table %1: %2").arg(file.fileName(), error));
        // One key belongs to one area; a second definition in a later file would silently win.
        for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) {
            if (texts.contains(it.key()))
                reading.problems.append(QStringLiteral("String table %1: key %2 is already defined in another file")
                                            .arg(file.fileName(), it.key()));
        }
        texts.insert(parsed);
    }
    reading.table = StringTable(languageCode, std::move(texts));
    return reading;
}

struct ReadAhead {
    QString languageCode;
    QString root;
    std::future<Reading> reading;
};

std::optional<ReadAhead>& pendingReadAhead()
{
    static std::optional<ReadAhead> pending;
    return pending;
}

std::optional<Reading> takeReadAhead(const QString& languageCode, const QString& root)
{
    std::optional<ReadAhead>& pending = pendingReadAhead();
    if (!pending || pending->languageCode != languageCode || pending->root != root)
        return std::nullopt;
    Reading reading = pending->reading.get();
    pending.reset();
    return reading;
}

} // namespace

StringTable StringTable::load(const QString& languageCode, const QString& root)
{
    std::optional<Reading> reading = takeReadAhead(languageCode, root);
    // A reading ahead that found nothing is not trusted: it may have run before the table root was
    // there to read.
    if (!reading || !reading->table.isValid())
        reading = read(languageCode, root);
    for (const QString& problem : std::as_const(reading->problems))
        stringTableLogger().error("%{public}s", problem);
    return std::move(reading->table);
}

void StringTable::readAhead(const QString& languageCode, const QString& root)
{
    forgetReadAhead();
    pendingReadAhead() = ReadAhead{languageCode, root, std::async(std::launch::async, read, languageCode, root)};
}

void StringTable::forgetReadAhead()
{
    // Waits for a reading still under way: its thread must not outlive what it reads into.
    pendingReadAhead().reset();
}

const QString* StringTable::find(const QString& key) const
{
    const auto it = m_texts.constFind(key);
    return it == m_texts.cend() ? nullptr : &it.value();
}

} // namespace quelvar
