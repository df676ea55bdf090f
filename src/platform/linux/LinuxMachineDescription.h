#pragma once

#include "platform/MachineDescription.h"

#include <optional>

namespace quelvar {

// The machine as Linux describes it: the distribution (os-release's PRETTY_NAME), the kernel's
// release, and the model from the firmware's DMI table (maker, product, version; PCs) or the
// device tree (boards). Every file is read below `root`.
class LinuxMachineDescription final : public MachineDescription {
public:
    explicit LinuxMachineDescription(QString root = QStringLiteral("/"));

    QList<std::pair<QString, QString>> facts() const override;

    std::optional<QString> distribution() const;
    std::optional<QString> kernel() const;
    std::optional<QString> hardwareModel() const;

private:
    const QString m_root;
};

} // namespace quelvar
