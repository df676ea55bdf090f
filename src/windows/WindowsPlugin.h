#pragma once

#include "ui/Windows.h"

#include <QObject>

namespace quelvar {

// The entry of the windows' module: the object QPluginLoader finds in it. Built into the module
// only, never into a program or a test, which link the windows directly.
class WindowsPlugin final : public QObject, public WindowsModule {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QUELVAR_WINDOWS_MODULE_IID)
    Q_INTERFACES(quelvar::WindowsModule)

public:
    std::unique_ptr<Windows> createWindows(const WindowServices& services) override;
};

} // namespace quelvar
