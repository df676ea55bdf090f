#pragma once

#include <QString>

#include <optional>

namespace quelvar {

class RootPowerDomain;

// Reads one Boolean of the power manager's root domain. No instances.
class IOPMRootDomain {
public:
    IOPMRootDomain() = delete;

    // Looked up afresh on every call. Absent when the root domain is not there, or the property
    // is missing or not a Boolean (each caller decides what absent means).
    static std::optional<bool> boolProperty(RootPowerDomain& domain, const QString& key);
};

} // namespace quelvar
