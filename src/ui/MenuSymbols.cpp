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

} // namespace

QIcon icon(const QString& symbol)
{
    const QColor color = menuTextColor();
    const QString key = symbol + QLatin1Char('/') + color.name(QColor::HexArgb);
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;

    QIcon result;
    const QString theme = SymbolTable::themeName(symbol);
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) {
        result = QIcon::fromTheme(theme);
    } else {
        for (const int pixels : kIconSizes)
            result.addPixmap(QPixmap::fromImage(SymbolTable::render(symbol, QSize(pixels, pixels), color)));
    }
    cache.insert(key, result);
    return result;
}

QIcon templateIcon(const QImage& image)
{
    if (image.isNull())
        return {};
    return QIcon(QPixmap::fromImage(SymbolTable::tinted(image, menuTextColor())));
}

QIcon templateIcon(const QString& name, const std::function<QImage()>& draw)
{
    const QString key = name + QLatin1Char('/') + menuTextColor().name(QColor::HexArgb);
    static QHash<QString, QIcon> cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    const QIcon result = templateIcon(draw());
    cache.insert(key, result);
    return result;
}

} // namespace quelvar::MenuSymbols
