/*
 * Hands the colours of the shared ViewPalette to QML under the views' own names. Apart from the
 * fixed accent, each getter asks the palette at the moment of the call, so nothing here can go
 * stale, and the palette's change signal is passed on to make bindings read again.
 */
#include "views/TourStyle.h"

#include "views/ViewPalette.h"

namespace quelvar {

TourStyle::TourStyle(QObject* parent)
    : QObject(parent)
{
    // Connects signal to signal; Qt drops the connection when this object is destroyed.
    connect(&ViewPalette::shared(), &ViewPalette::changed, this, &TourStyle::changed);
}

TourStyle* TourStyle::create(QQmlEngine*, QJSEngine*)
{
    return new TourStyle;
}

QColor TourStyle::accentColor()
{
    // Has to stay a fixed value, because the property is declared CONSTANT and bindings won't read
    // it again.
    return QColor::fromRgb(10, 102, 216);
}

QColor TourStyle::accentInkColor()
{
    return ViewPalette::shared().accentInk();
}

QColor TourStyle::focusRingColor()
{
    return ViewPalette::shared().accentInk();
}

QColor TourStyle::cardColor()
{
    return ViewPalette::shared().card();
}

QColor TourStyle::primaryColor()
{
    return ViewPalette::shared().text();
}

QColor TourStyle::secondaryColor()
{
    return ViewPalette::shared().secondary();
}

QColor TourStyle::separatorColor()
{
    return ViewPalette::shared().separator();
}

QColor TourStyle::controlBorderColor()
{
    return ViewPalette::shared().controlBorder();
}

QColor TourStyle::windowBackgroundColor()
{
    return ViewPalette::shared().window();
}

QColor TourStyle::warningColor()
{
    return ViewPalette::shared().warning();
}

QColor TourStyle::successColor()
{
    return ViewPalette::shared().success();
}

QColor TourStyle::destructiveColor()
{
    return ViewPalette::shared().destructive();
}

bool TourStyle::isDark()
{
    return ViewPalette::shared().isDark();
}

} // namespace quelvar
