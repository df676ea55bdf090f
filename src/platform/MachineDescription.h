#pragma once

#include <QString>

#include <optional>

namespace quelvar {

// What machine and system the program runs on, as a bug report names them. Safe from any thread.
class MachineDescription {
public:
    virtual ~MachineDescription() = default;

    // The operating system's name and version.
    virtual QString operatingSystemVersion() const = 0;
    // The hardware model's name; absent when the machine does not say.
    virtual std::optional<QString> hardwareModel() const = 0;
};

} // namespace quelvar
