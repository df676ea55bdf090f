#pragma once

#include <QString>

#include <optional>

namespace quelvar {

// Files shipped with the program, found by name and extension. Safe from any thread.
class BundleResources {
public:
    virtual ~BundleResources() = default;

    // The file-system path of the resource "<name>.<extension>"; absent when it is not shipped.
    virtual std::optional<QString> path(const QString& name, const QString& extension) const = 0;
};

} // namespace quelvar
