/*
 * Asks the kernel anew on each call and keeps nothing; userId() is the real user id, not the
 * effective one.
 */
#include "platform/linux/LinuxProcessIdentity.h"

#include <QFileInfo>

#include <unistd.h>

namespace quelvar {

qint64 LinuxProcessIdentity::pid() const
{
    return ::getpid();
}

quint32 LinuxProcessIdentity::userId() const
{
    return ::getuid();
}

QString LinuxProcessIdentity::executablePath() const
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

} // namespace quelvar
