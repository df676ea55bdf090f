#pragma once

#include <QString>
#include <QVariant>

#include <functional>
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
    // The same without waiting for the answer: `done` receives it on the main thread.
    static void requestBoolProperty(RootPowerDomain& domain, const QString& key, std::function<void(std::optional<bool>)> done);

private:
    static std::optional<bool> asBool(const std::optional<QVariant>& value);
};

} // namespace quelvar
