#pragma once

#include "platform/MachineDescription.h"

namespace quelvar {

class SimMachineDescription final : public MachineDescription {
public:
    QString operatingSystemVersion() const override { return m_operatingSystem; }
    std::optional<QString> hardwareModel() const override { return m_model; }

    void setOperatingSystemVersion(const QString& version) { m_operatingSystem = version; }
    void setHardwareModel(std::optional<QString> model) { m_model = std::move(model); }

private:
    QString m_operatingSystem = QStringLiteral("Version 14.5 (Build 23F79)");
    std::optional<QString> m_model = QStringLiteral("Mac15,3");
};

} // namespace quelvar
