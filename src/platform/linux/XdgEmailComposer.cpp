#include "platform/linux/XdgEmailComposer.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <utility>

namespace quelvar {

XdgEmailComposer::XdgEmailComposer(QString program, int settleMs)
    : m_program(std::move(program))
    , m_settleMs(settleMs)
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

void XdgEmailComposer::compose(const MailMessage& message, std::function<void(bool)> done)
{
    const QString path = program();
    if (path.isEmpty() || message.recipient.startsWith(u'-')) {
        done(false);
        return;
    }
    // Lives until xdg-email ends, however long the mail program it waits for stays open.
    auto* const process = new QProcess;
    process->setProgram(path);
    process->setArguments(arguments(message));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The first of the exit and the settle time answers; `done` is called once.
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto reply = [answer](bool taken) {
        if (const std::function<void(bool)> once = std::exchange(*answer, nullptr))
            once(taken);
    };
    auto* const settle = new QTimer(process);
    settle->setSingleShot(true);
    settle->setTimerType(Qt::CoarseTimer);
    QObject::connect(settle, &QTimer::timeout, process, [reply] { reply(true); });
    QObject::connect(process, &QProcess::finished, process, [this, process, path, answer, reply](int exitCode, QProcess::ExitStatus status) {
        const bool taken = status == QProcess::NormalExit && exitCode == 0;
        // Only while undecided: a mail program that ends badly later took the message all the same.
        if (!taken && *answer)
            m_log.error("%{public}s found no mail program to take the message (exit %{public}d)", path, exitCode);
        reply(taken);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [this, process, path, reply](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_log.error("could not start %{public}s: %{public}s", path, process->errorString());
        reply(false);
        process->deleteLater();
    });
    process->start();
    settle->start(m_settleMs);
}

} // namespace quelvar
