/*
 * Builds the privileged installation as text, from the inside out: each path is quoted for sh, the
 * quoted paths go into a three-line script, and that script becomes a literal in the
 * script-language source.
 */
#include "services/DavivUzadaduInstallScript.h"

#include <QStringList>

namespace quelvar::DavivUzadaduInstallScript {

QString shellQuoted(const QString& text)
{
    QString quoted = text;
    // For example, `it's` comes out as `'it'\''s'`.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString buildInstallScript(const QString& resourcePath, const QString& targetPath)
{
    // The `&&` chain stops at the first failing step, so a fragment that visudo rejects never
    // reaches the target.
    return QStringList{
        QStringLiteral("t=\"$(mktemp -d /var/tmp/mirtel.XXXXXX)\" || exit 1"),
        QStringLiteral("trap 'rm -rf \"$t\"' EXIT"),
        QStringLiteral("cp ") + shellQuoted(resourcePath)
            + QStringLiteral(" \"$t/fragment\" && /usr/sbin/visudo -cf \"$t/fragment\" && "
                             "/usr/bin/install -S -o root -g wheel -m 0440 \"$t/fragment\" ")
            + shellQuoted(targetPath),
    }
        .join(u'\n');
}

QString administratorScriptSource(const QString& script)
{
    QString literal = script;
    // Backslashes first, or the ones written for the quotes would be doubled too.
    literal.replace(u'\\', QStringLiteral("\\\\"));
    literal.replace(u'"', QStringLiteral("\\\""));
    return QStringLiteral("do shell script \"") + literal + QStringLiteral("\" with administrator privileges");
}

} // namespace quelvar::DavivUzadaduInstallScript
