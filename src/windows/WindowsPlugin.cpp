#include "windows/WindowsPlugin.h"

#include "windows/ViewWindows.h"

namespace quelvar {

std::unique_ptr<Windows> WindowsPlugin::createWindows(const WindowServices& services)
{
    return std::make_unique<ViewWindows>(services);
}

} // namespace quelvar
