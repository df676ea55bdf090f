/*
 * Starts a program with its standard streams on the null device, and returns the error text if the
 * start fails, or nothing on success.
 */
#include "platform/linux/QtDetachedLauncher.h"

#include <QProcess>

namespace quelvar {

std::optional<QString> QtDetachedLauncher::launchDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Without these redirections the child would inherit this program's streams.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        return process.errorString();
    return std::nullopt;
}

} // namespace quelvar
