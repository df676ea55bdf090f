#pragma once

#include <QUrl>

namespace quelvar {

// Opens an address with the desktop's handler for it (a settings page, a web page).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // False when no handler took the address.
    virtual bool openURL(const QUrl& url) = 0;
};

} // namespace quelvar
