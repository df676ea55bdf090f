/*
 * Finds shipped files by trying the name with its extension in each folder in turn.
 */
#include "platform/linux/FolderBundleResources.h"

#include <QDir>
#include <QFileInfo>

namespace quelvar {

QStringList FolderBundleResources::foldersBeside(const QString& executablePath)
{
    // An empty path would otherwise resolve to the current directory.
    if (executablePath.isEmpty())
        return {};
    const QDir folder = QFileInfo(executablePath).dir();
    // For "/usr/bin/quelvar" this gives "/usr/bin" and "/usr/share/quelvar".
    return {folder.path(), QDir::cleanPath(folder.filePath(QStringLiteral("../share/quelvar")))};
}

std::optional<QString> FolderBundleResources::path(const QString& name, const QString& extension) const
{
    for (const auto& folder : m_folders) {
        const QFileInfo file(QDir(folder).filePath(name + u'.' + extension));
        // A directory of that name is passed over.
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return std::nullopt;
}

} // namespace quelvar
