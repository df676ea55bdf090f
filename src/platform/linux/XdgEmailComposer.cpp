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

bool XdgEmailComposer::canCompose(const MailMessage&) const
{
    return !program().isEmpty();
}

QStringList XdgEmailComposer::arguments(const MailMessage& message)
{
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--subject"), message.subject,
                          QStringLiteral("--body"), message.body};
    for (const QString& attachment : message.attachments)
        arguments << QStringLiteral("--attach") << attachment;
    // "--" is not understood by xdg-email; a recipient never starts with a dash here. Without
    // one, the mail program leaves the field for the user.
    if (!message.recipient.isEmpty())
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
    // The first of the exit and the settle time answers; a failed exit after the settle time
    // answers once more.
    struct Answer {
        std::function<void(bool)> done;
        bool given = false;
    };
    auto answer = std::make_shared<Answer>(Answer{std::move(done)});
    auto* const settle = new QTimer(process);
    settle->setSingleShot(true);
    settle->setTimerType(Qt::CoarseTimer);
    QObject::connect(settle, &QTimer::timeout, process, [answer] {
        answer->given = true;
        answer->done(true);
    });
    // The process may outlive this object: the answers carry their own logger.
    const Logger log = m_log;
    QObject::connect(process, &QProcess::finished, process, [log, process, path, answer, settle](int exitCode, QProcess::ExitStatus status) {
        settle->stop();
        process->deleteLater();
        const bool taken = status == QProcess::NormalExit && exitCode == 0;
        if (!answer->given) {
            if (!taken)
                log.error("%{public}s found no mail program to take the message (exit %{public}d)", path, exitCode);
            answer->given = true;
            answer->done(taken);
        } else if (!taken) {
            log.error("%{public}s failed after it seemed to have started the mail program (exit %{public}d) — "
                        "offering the report by hand", path, exitCode);
            answer->done(false);
        }
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [log, process, path, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        log.error("could not start %{public}s: %{public}s", path, process->errorString());
        process->deleteLater();
        if (!std::exchange(answer->given, true))
            answer->done(false);
    });
    process->start();
    settle->start(m_settleMs);
}

} // namespace quelvar
