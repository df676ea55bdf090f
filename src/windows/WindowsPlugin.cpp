#include "windows/WindowsPlugin.h"

#include "views/ViewEngine.h"
#include "windows/ViewWindows.h"

#include <QProcessEnvironment>

namespace quelvar {

std::unique_ptr<Windows> WindowsPlugin::createWindows(const WindowServices& services)
{
    // The renderer is chosen once per process, before the first window.
    static const bool rendererChosen = ViewEngine::chooseSoftwareRendererUnlessUserChose(QProcessEnvironment::systemEnvironment());
    Q_UNUSED(rendererChosen);
    return std::make_unique<ViewWindows>(services);
}

} // namespace quelvar
