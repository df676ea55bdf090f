#include "app/PluginModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QPluginLoader>

namespace quelvar::PluginModule {

QString folder()
{
    return QCoreApplication::applicationDirPath();
}

QObject* instance(const QString& folder, const QString& fileName, const Logger& log, const QString& what)
{
    const QString path = QDir(folder).filePath(fileName);
    // Never unloaded: what the module made lives as long as the program.
    QPluginLoader loader(path);
    loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    QObject* const plugin = loader.instance();
    if (!plugin) {
        log.error("Cannot load %{public}s from %{public}s: %{public}s", what, path, loader.errorString());
        return nullptr;
    }
    log.info("Loaded %{public}s from %{public}s", what, path);
    return plugin;
}

} // namespace quelvar::PluginModule
