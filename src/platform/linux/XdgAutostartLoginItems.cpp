/*
 * Switches the program's start at login by writing, reading or deleting one desktop entry file.
 * The file is the only state: isRegistered() parses it anew on each call, so changes made by the
 * desktop's settings are seen. registerItem() writes it with the executable quoted by execValue(),
 * and unregisterItem() deletes it; both return nothing on success and an error text otherwise.
 */
#include "platform/linux/XdgAutostartLoginItems.h"

#include "foundation/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quelvar {

namespace {

// Far more than any desktop entry holds.
constexpr qint64 kMaxEntryBytes = 1024 * 1024;

} // namespace

XdgAutostartLoginItems::XdgAutostartLoginItems(QString configHome, QString identifier, QString name, QString executable,
                                               AtomicFileWriter writer)
    : m_configHome(std::move(configHome))
    , m_identifier(std::move(identifier))
    , m_name(std::move(name))
    , m_executable(std::move(executable))
    , m_writer(std::move(writer))
{
}

QString XdgAutostartLoginItems::entryPath() const
{
    return m_configHome + QStringLiteral("/autostart/") + m_identifier + QStringLiteral(".desktop");
}

bool XdgAutostartLoginItems::isRegistered() const
{
    // Read without blocking on a pipe put in its place, which is no entry the desktop starts.
    const RegularFile::Contents file = RegularFile::read(entryPath(), kMaxEntryBytes);
    if (file.status != RegularFile::Contents::Status::read)
        return false;
    // Only the main group counts; an action group may carry keys of the same name.
    bool inMainGroup = false;
    for (const QByteArray& bytes : file.bytes.split('\n')) {
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1StringView("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1StringView("Hidden") && value == QLatin1StringView("true"))
            return false;
        if (key == QLatin1StringView("X-GNOME-Autostart-enabled") && value == QLatin1StringView("false"))
            return false;
    }
    // An entry with neither key set this way is enabled, since both are optional.
    return true;
}

// Escapes in two layers, quoting first, because the backslashes it adds need doubling too: $
// becomes \$ and then \\$, and a backslash ends up as four. A path of /opt/50%/a$b gives
// "/opt/50%%/a\\$b".
QString XdgAutostartLoginItems::execValue(const QString& path)
{
    QString quoted;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // A desktop entry's string values escape the backslash once more, and "%" starts a field code.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

std::optional<QString> XdgAutostartLoginItems::registerItem()
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(path);
    QString name = m_name;
    // A line break in the name would end the Name line and let the rest be read as further keys.
    name.replace(u'\n', u' ');
    // One arg() call fills both places in a single pass, so a %2 within the name stays text.
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
                              .arg(name, execValue(m_executable));
    QString error;
    if (!m_writer.replace(path, entry.toUtf8(), error))
        return error;
    return std::nullopt;
}

std::optional<QString> XdgAutostartLoginItems::unregisterItem()
{
    QFile file(entryPath());
    // An entry that is already gone counts as success.
    if (!file.exists() || file.remove())
        return std::nullopt;
    return file.errorString();
}

} // namespace quelvar
