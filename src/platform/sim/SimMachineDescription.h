/*
 * Holds the system version and the model as settable values and lists them as name and value
 * pairs, the system first.
 */
#pragma once

#include "platform/MachineDescription.h"

#include <optional>

namespace quelvar {

// The simulated Mac names its system and its model.
class SimMachineDescription final : public MachineDescription {
public:
    QList<std::pair<QString, QString>> facts() const override
    {
        // A model set to nullopt keeps its row, with "?" as the value.
        return {{QStringLiteral("macOS"), m_operatingSystem}, {QStringLiteral("Mac model"), m_model.value_or(QStringLiteral("?"))}};
    }

    void setOperatingSystemVersion(const QString& version) { m_operatingSystem = version; }
    void setHardwareModel(std::optional<QString> model) { m_model = std::move(model); }

private:
    QString m_operatingSystem = QStringLiteral("Version 14.5 (Build 23F79)");
    std::optional<QString> m_model = QStringLiteral("Mac15,3");
};

} // namespace quelvar
