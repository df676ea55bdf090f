/*
 * Loads a Qt plugin by file name and checks its declared interface before any of its code runs.
 * The load template in the header calls instance with the interface's id and casts the object it
 * gets back.
 */
#include "app/PluginModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QPluginLoader>

namespace quelvar::PluginModule {

QString folder()
{
    return QCoreApplication::applicationDirPath();
}

QObject* instance(const QString& folder, const QString& fileName, const char* iid, const Logger& log, const QString& what)
{
    const QString path = QDir(folder).filePath(fileName);
    // Never unloaded: what the module made lives as long as the program.
    QPluginLoader loader(path);
    loader.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    // Read from the file itself, without loading it.
    const QJsonObject metaData = loader.metaData();
    if (metaData.isEmpty()) {
        log.error("Cannot load %{public}s from %{public}s: %{public}s", what, path, loader.errorString());
        return nullptr;
    }
    const QString holds = metaData.value(QLatin1String("IID")).toString();
    // A plugin without an "IID" entry gives an empty string here, so it fails the comparison and
    // is logged as holding "no module".
    if (holds != QLatin1String(iid)) {
        log.error("Cannot load %{public}s from %{public}s: it holds no such module (it holds %{public}s)", what, path,
                  holds.isEmpty() ? QStringLiteral("no module") : holds);
        return nullptr;
    }
    // Loads the library if it is not loaded yet; a later call for the same file gets the same
    // object, so callers must not delete it.
    QObject* const plugin = loader.instance();
    if (!plugin) {
        log.error("Cannot load %{public}s from %{public}s: %{public}s", what, path, loader.errorString());
        return nullptr;
    }
    log.info("Loaded %{public}s from %{public}s", what, path);
    return plugin;
}

} // namespace quelvar::PluginModule
