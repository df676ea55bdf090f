#include "platform/linux/LinuxMachineDescription.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

namespace quelvar {

namespace {

// The first line of a small text file, without trailing NULs and blanks; empty when unreadable.
QString firstLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(256);
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    const qsizetype newline = bytes.indexOf('\n');
    if (newline >= 0)
        bytes.truncate(newline);
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace

LinuxMachineDescription::LinuxMachineDescription(QString root)
    : m_root(std::move(root))
{
}

QString LinuxMachineDescription::operatingSystemVersion() const
{
    return QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
}

std::optional<QString> LinuxMachineDescription::hardwareModel() const
{
    const QDir root(m_root);
    for (const char* file : {"sys/devices/virtual/dmi/id/product_name", "proc/device-tree/model"}) {
        const QString model = firstLine(root.filePath(QString::fromLatin1(file)));
        if (!model.isEmpty())
            return model;
    }
    return std::nullopt;
}

} // namespace quelvar
