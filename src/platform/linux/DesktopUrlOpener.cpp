#include "platform/linux/DesktopUrlOpener.h"

#include <QDesktopServices>

namespace quelvar {

bool DesktopUrlOpener::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace quelvar
