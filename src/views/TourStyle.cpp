#include "views/TourStyle.h"

#include <QGuiApplication>
#include <QPalette>

namespace quelvar {

namespace {

struct Colours {
    QColor card;
    QColor primary;
    QColor secondary;
    QColor separator;
    QColor window;
};

// Made once, from the palette in force when a view first asks.
const Colours& colours()
{
    static const Colours made = [] {
        const QPalette palette = QGuiApplication::palette();
        const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
        QColor secondary = text;
        secondary.setAlphaF(0.55f);
        QColor separator = text;
        separator.setAlphaF(0.14f);
        return Colours{palette.color(QPalette::Active, QPalette::Base), text, secondary, separator,
                       palette.color(QPalette::Active, QPalette::Window)};
    }();
    return made;
}

} // namespace

TourStyle* TourStyle::create(QQmlEngine*, QJSEngine*)
{
    return new TourStyle;
}

QColor TourStyle::accentColor()
{
    return QColor::fromRgb(10, 102, 216);
}

QColor TourStyle::cardColor()
{
    return colours().card;
}

QColor TourStyle::primaryColor()
{
    return colours().primary;
}

QColor TourStyle::secondaryColor()
{
    return colours().secondary;
}

QColor TourStyle::separatorColor()
{
    return colours().separator;
}

QColor TourStyle::windowBackgroundColor()
{
    return colours().window;
}

QColor TourStyle::warningColor()
{
    return QColor::fromRgb(230, 126, 0);
}

QColor TourStyle::successColor()
{
    return QColor::fromRgb(40, 160, 70);
}

} // namespace quelvar
