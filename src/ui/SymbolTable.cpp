/*
 * Resolves symbol names through one fixed table and draws them as single-colour images. The name
 * listing walks the table itself, while lookups go through a hash built from it on first use.
 * Rendering runs from symbol to drawing name to SVG renderer, paints onto a transparent canvas and
 * then replaces the ink with the wanted colour, so only the drawing's coverage matters, not its
 * own colours.
 */
#include "ui/SymbolTable.h"

#include "foundation/Logger.h"
#include "models/IconLibrary.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace quelvar::SymbolTable {

namespace {

struct Entry {
    // The lookup key, which must stay unique: a later duplicate would replace the earlier one in
    // the hash, yet names() would list both.
    const char* symbol;
    // The file under :/icons/, without ".svg".
    const char* drawing;
    // A name of the freedesktop icon naming scheme, or "".
    const char* theme;
};

// One line per symbol. A symbol without a drawing of its own borrows the closest one.
constexpr Entry kEntries[] = {
    {"app", "app", "application-x-executable"},
    {"arrow.clockwise", "arrow.clockwise", "view-refresh"},
    {"arrow.counterclockwise", "arrow.counterclockwise", "edit-undo"},
    {"arrow.up.circle", "arrow.up.circle", "network-transmit"},
    {"battery.100", "battery.100", "battery-full"},
    {"battery.75", "battery.75", "battery-good"},
    {"bolt", "bolt", ""},
    {"bolt.slash", "bolt.slash", ""},
    {"checkmark", "checkmark", "object-select"},
    {"checkmark.circle.fill", "checkmark.circle.fill", "emblem-default"},
    {"checkmark.shield", "checkmark.shield", "security-high"},
    {"checkmark.shield.fill", "checkmark.shield.fill", "security-high"},
    {"circle", "circle", ""},
    {"circle.fill", "circle.fill", ""},
    {"display", "display", "video-display"},
    {"ellipsis.circle", "ellipsis.circle", "view-more"},
    {"exclamationmark.triangle", "exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.triangle.fill", "exclamationmark.triangle.fill", "dialog-warning"},
    {"folder", "folder", "folder"},
    {"gearshape", "gearshape", "preferences-system"},
    {"hammer", "hammer", ""},
    {"hand.tap", "hand.tap", ""},
    {"hand.thumbsup", "hand.thumbsup", ""},
    {"hourglass", "hourglass", ""},
    {"info.circle", "info.circle", "dialog-information"},
    {"ladybug", "ladybug", ""},
    {"laptopcomputer", "laptopcomputer", "computer-laptop"},
    {"link", "link", "insert-link"},
    {"location.slash", "location.slash", ""},
    {"lock.shield", "lock.shield", "security-medium"},
    {"minus.circle", "minus.circle", "list-remove"},
    {"person.crop.rectangle", "person.crop.rectangle", ""},
    {"person.crop.rectangle.stack", "person.crop.rectangle.stack", ""},
    {"plus", "plus", "list-add"},
    {"questionmark.circle", "questionmark.circle", "help-browser"},
    {"rectangle.on.rectangle", "rectangle.on.rectangle", ""},
    {"rectangle.stack", "rectangle.stack", ""},
    {"shield.slash", "shield.slash", "security-low"},
    {"sidebar.left", "sidebar.left", ""},
    {"slider.horizontal.3", "slider.horizontal.3", ""},
    {"sparkles", "sparkles", ""},
    {"star.fill", "star.fill", "starred"},
    {"terminal", "terminal", "utilities-terminal"},
    {"timer", "timer", ""},
    {"wifi", "wifi", "network-wireless"},
    {"wifi.slash", "wifi.slash", "network-wireless-offline"},
    {"wrench.and.screwdriver", "wrench.and.screwdriver", ""},
    {"xmark", "xmark", "window-close"},
};

// Null for a name the table lacks. The pointers lead into kEntries, which has static storage, so
// they stay valid and are not the caller's to free.
const Entry* entry(const QString& symbol)
{
    static const QHash<QString, const Entry*> bySymbol = [] {
        QHash<QString, const Entry*> table;
        // Iterating by reference matters, because the address of a loop copy would dangle once the
        // table is built.
        for (const Entry& e : kEntries)
            table.insert(QString::fromLatin1(e.symbol), &e);
        return table;
    }();
    return bySymbol.value(symbol, nullptr);
}

const Logger& log()
{
    static const Logger logger(QStringLiteral("Views"));
    return logger;
}

// The caller owns the renderer and must test it for null before use.
std::unique_ptr<QSvgRenderer> drawing(const QString& name)
{
    return IconLibrary::drawing(IconLibrary::bundled(name));
}

} // namespace

QStringList names()
{
    QStringList all;
    for (const Entry& e : kEntries)
        all.append(QString::fromLatin1(e.symbol));
    return all;
}

QString drawingName(const QString& symbol)
{
    const Entry* e = entry(symbol);
    return e ? QString::fromLatin1(e->drawing) : QString();
}

// An empty result has two causes: an unknown symbol, or a listed one without a theme icon, such as
// "bolt". drawingName() tells them apart, since each row names a drawing.
QString themeName(const QString& symbol)
{
    const Entry* e = entry(symbol);
    return e ? QString::fromLatin1(e->theme) : QString();
}

QImage tinted(QImage image, const QColor& color)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn writes the colour scaled by the alpha already there: opaque red over a pixel of
    // alpha 128 gives red at alpha 128, and clear pixels stay clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Painter coordinates are logical, so a 32-pixel image with a device pixel ratio of 2 is
    // covered by a 16 by 16 rectangle.
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), color);
    return image;
}

QImage render(const QString& symbol, QSize pixels, const QColor& color)
{
    // A zero or negative side becomes 1, so 0 by 16 gives 1 by 16, because a painter cannot open
    // on an empty image.
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    // Fresh image memory is uninitialised, and the tint would colour whatever alpha was left in
    // it.
    image.fill(Qt::transparent);
    std::unique_ptr<QSvgRenderer> renderer = drawing(drawingName(symbol));
    if (!renderer) {
        log().error("No drawing for symbol %s", symbol);
        renderer = drawing(QString::fromLatin1(kFallbackSymbol));
    }
    // With even the fallback unreadable, the caller gets a clear image of the requested size.
    if (!renderer)
        return image;
    const QRectF bounds = IconLibrary::aspectFit(renderer->viewBoxF().size(), QRectF(QPointF(0, 0), QSizeF(image.size())));
    {
        // The block ends this painter before the image is moved into tinted(), which opens its
        // own; an image takes one painter at a time.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer->render(&painter, bounds);
    }
    return tinted(std::move(image), color);
}

} // namespace quelvar::SymbolTable
