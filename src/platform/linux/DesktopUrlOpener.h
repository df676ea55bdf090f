#pragma once

#include "platform/UrlOpener.h"

namespace quelvar {

// Opens addresses with the desktop's handlers (xdg-open and the like, through Qt).
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openURL(const QUrl& url) override;
};

} // namespace quelvar
