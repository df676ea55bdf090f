#include "ui/MenuSymbols.h"

#include "ui/SymbolTable.h"

#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QPixmap>

namespace quelvar::MenuSymbols {

namespace {

// Menus draw icons at 16 points; the larger size serves screens of twice the density.
constexpr int kIconSizes[] = {16, 32};

QColor menuTextColor()
{
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

// The icon kept for `name` in the menu's text colour, made by `make` the first time.
QIcon kept(const QString& name, const std::function<QIcon(const QColor&)>& make)
{
    const QColor color = menuTextColor();
    const QString key = name + QLatin1Char('/') + color.name(QColor::HexArgb);
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const QIcon result = make(color);
    cache.insert(key, result);
    return result;
}

} // namespace

QIcon icon(const QString& symbol)
{
    return kept(symbol, [&symbol](const QColor& color) {
        const QString theme = SymbolTable::themeName(symbol);
        if (!theme.isEmpty() && QIcon::hasThemeIcon(theme))
            return QIcon::fromTheme(theme);
        QIcon drawn;
        for (const int pixels : kIconSizes)
            drawn.addPixmap(QPixmap::fromImage(SymbolTable::render(symbol, QSize(pixels, pixels), color)));
        return drawn;
    });
}

QIcon templateIcon(const QImage& image)
{
    if (image.isNull())
        return {};
    return QIcon(QPixmap::fromImage(SymbolTable::tinted(image, menuTextColor())));
}

QIcon templateIcon(const QString& name, const std::function<QImage()>& draw)
{
    return kept(name, [&draw](const QColor&) { return templateIcon(draw()); });
}

} // namespace quelvar::MenuSymbols
