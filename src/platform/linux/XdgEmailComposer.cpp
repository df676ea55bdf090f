#include "platform/linux/XdgEmailComposer.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace quelvar {

XdgEmailComposer::XdgEmailComposer(QString program)
    : m_program(std::move(program))
{
}

QString XdgEmailComposer::program() const
{
    if (m_program.isEmpty())
        return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    return QFileInfo(m_program).isExecutable() ? m_program : QString();
}

bool XdgEmailComposer::canCompose(const MailMessage& message) const
{
    return !message.recipient.isEmpty() && !program().isEmpty();
}

QStringList XdgEmailComposer::arguments(const MailMessage& message)
{
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), message.subject,
                          QStringLiteral("--body"), message.body};
    for (const QString& attachment : message.attachments)
        arguments << QStringLiteral("--attach") << attachment;
    // "--" is not understood by xdg-email; a recipient never starts with a dash here.
    arguments << message.recipient;
    return arguments;
}

bool XdgEmailComposer::compose(const MailMessage& message)
{
    const QString path = program();
    if (path.isEmpty() || message.recipient.startsWith(u'-'))
        return false;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments(message));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        m_log.error("could not start %{public}s: %{public}s", path, process.errorString());
        return false;
    }
    return true;
}

} // namespace quelvar
