/*
 * Serves small tinted icons to QML through image URLs and builds those URLs. symbolUrl() and
 * menuBarIconUrl() write the path that requestImage() later splits at its slashes, so the two
 * sides must change together. colourPart() and colourFrom() are the matching pair for the last
 * segment.
 */
#include "views/SymbolImageProvider.h"

#include "foundation/Logger.h"
#include "ui/SymbolTable.h"

#include <QStringList>

namespace quelvar {

namespace {

// Opaque colours take the short form: (10, 102, 216) becomes "0a66d8", and with alpha 128
// "800a66d8". The "#" has to go because it would start a URL's fragment.
QString colourPart(const QColor& color)
{
    return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb).mid(1);
}

// Puts the "#" back before parsing; text that is no colour gives black.
QColor colourFrom(const QString& part)
{
    QColor color(u'#' + part);
    return color.isValid() ? color : QColor(Qt::black);
}

} // namespace

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    // The number of parts selects the branch, so a symbol name containing a slash ends in the
    // transparent fallback.
    const QStringList parts = id.split(u'/');
    // Width and height fall back separately: a request of 32 × 0 becomes 32 × 18.
    const QSize pixels(requestedSize.width() > 0 ? requestedSize.width() : 18,
                       requestedSize.height() > 0 ? requestedSize.height() : 18);
    QImage image;
    if (parts.size() == 3 && parts[0] == QLatin1String("symbol")) {
        image = SymbolTable::render(parts[1], pixels, colourFrom(parts[2]));
    } else if (parts.size() == 4 && parts[0] == QLatin1String("menubar")) {
        const MenuBarIconStyle style = MenuBarIconStyle::fromRawValue(parts[1]).value_or(MenuBarIconStyle::thumb);
        // Drawn at the ratio that gives the requested pixels, so the mask stays sharp.
        const qreal ratio = std::max<qreal>(1.0, pixels.height() / MenuBarIconStyle::kPointSize);
        // Any state other than "active" is drawn as inactive.
        QImage mask = style.image(parts[2] == QLatin1String("active"), ratio).image;
        mask.setDevicePixelRatio(1.0);
        image = SymbolTable::tinted(std::move(mask), colourFrom(parts[3]));
    } else {
        Logger(QStringLiteral("Views")).error("Unknown image %s", id);
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    // The size reported is that of the finished image, which can differ from the one requested.
    if (size)
        *size = image.size();
    return image;
}

QString SymbolImageProvider::symbolUrl(const QString& symbol, const QColor& color)
{
    return QStringLiteral("image://%1/symbol/%2/%3").arg(QLatin1StringView(kProviderId), symbol, colourPart(color));
}

QString SymbolImageProvider::menuBarIconUrl(MenuBarIconStyle style, bool isActive, const QColor& color)
{
    return QStringLiteral("image://%1/menubar/%2/%3/%4")
        .arg(QLatin1StringView(kProviderId), style.rawValue(),
             isActive ? QStringLiteral("active") : QStringLiteral("inactive"), colourPart(color));
}

} // namespace quelvar
