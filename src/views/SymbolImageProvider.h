#pragma once

#include "models/MenuBarIconStyle.h"

#include <QColor>
#include <QQuickImageProvider>

namespace quelvar {

// The views' tinted icons, at "image://quelvar/…":
//   symbol/<name>/<colour>                        a symbol of the SymbolTable
//   menubar/<style>/<active|inactive>/<colour>    the status item's icon of that style and state
// The colour is "#" dropped: "rrggbb" or "aarrggbb". A request without a size gets 18 × 18 pixels.
class SymbolImageProvider : public QQuickImageProvider {
public:
    static constexpr const char* kProviderId = "quelvar";

    SymbolImageProvider();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    static QString symbolUrl(const QString& symbol, const QColor& color);
    static QString menuBarIconUrl(MenuBarIconStyle style, bool isActive, const QColor& color);
};

} // namespace quelvar
