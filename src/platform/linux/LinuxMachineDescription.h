#pragma once

#include "platform/MachineDescription.h"

namespace quelvar {

// The distribution's name and the kernel from QSysInfo; the model from the firmware's DMI table
// (PCs) or the device tree (boards), read below `root`.
class LinuxMachineDescription final : public MachineDescription {
public:
    explicit LinuxMachineDescription(QString root = QStringLiteral("/"));

    QString operatingSystemVersion() const override;
    std::optional<QString> hardwareModel() const override;

private:
    const QString m_root;
};

} // namespace quelvar
