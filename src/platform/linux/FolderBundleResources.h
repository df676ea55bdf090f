#pragma once

#include "platform/BundleResources.h"

#include <QStringList>

namespace quelvar {

// Shipped files looked up in a list of folders, first match wins: next to the executable in a
// build, and in the installation's data folder.
class FolderBundleResources final : public BundleResources {
public:
    explicit FolderBundleResources(QStringList folders) : m_folders(std::move(folders)) {}

    // The folder of the executable and "../share/quelvar" beside it.
    static QStringList foldersBeside(const QString& executablePath);

    std::optional<QString> path(const QString& name, const QString& extension) const override;

private:
    QStringList m_folders;
};

} // namespace quelvar
