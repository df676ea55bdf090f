#pragma once

#include "platform/BundleResources.h"

#include <QMap>

namespace quelvar {

// Shipped files that tests choose: a resource exists once the test gave it a path. Set up before
// use; reads are then safe from any thread.
class SimBundleResources final : public BundleResources {
public:
    std::optional<QString> path(const QString& name, const QString& extension) const override
    {
        const auto found = m_paths.constFind(name + u'.' + extension);
        if (found == m_paths.cend())
            return std::nullopt;
        return *found;
    }

    void setPath(const QString& name, const QString& extension, const QString& path)
    {
        m_paths.insert(name + u'.' + extension, path);
    }

private:
    QMap<QString, QString> m_paths;
};

} // namespace quelvar
