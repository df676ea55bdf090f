#pragma once

#include "foundation/Logger.h"

#include <QObject>
#include <QString>

namespace quelvar {

// The program's loadable modules: libraries beside the executable that hold what the program
// needs only sometimes (the windows with Qt Quick, the sounds with Qt Multimedia), so that a start
// maps none of it. A module is a Qt plugin whose object makes what it holds; it is loaded once and
// stays for the life of the process. Main thread only.
namespace PluginModule {

// Where the modules are: the executable's folder.
QString folder();

// The plugin object of the module file `fileName` in `folder`, every symbol it needs resolved as
// it loads (so a module that does not fit the program fails here, not at a later call); null, with
// one line on `log` ("Cannot load <what> from <path>: <the reason>"), when the file is missing,
// cannot be loaded, is no plugin, or is a plugin of another interface than `iid`. The interface is
// read from the file's metadata before the file is loaded: loading runs the module's start-up
// code (its type registrations), which another module's file must never get to run. The same
// file is loaded once, however often it is asked for.
QObject* instance(const QString& folder, const QString& fileName, const char* iid, const Logger& log, const QString& what);

// The module's plugin object as `Interface`; null, with one line on `log`, when it is none.
template <class Interface>
Interface* load(const QString& folder, const QString& fileName, const Logger& log, const QString& what)
{
    QObject* const plugin = instance(folder, fileName, qobject_interface_iid<Interface*>(), log, what);
    Interface* const module = qobject_cast<Interface*>(plugin);
    if (plugin && !module)
        log.error("Cannot load %{public}s from %{public}s: it holds no such module", what, folder + u'/' + fileName);
    return module;
}

} // namespace PluginModule

} // namespace quelvar
