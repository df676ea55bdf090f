/*
 * Draws disabled menu items in an ink that can be read, and leaves everything else to the base
 * style. applyTo gives menus one shared proxy; when a menu paints, drawControl catches disabled
 * items, asks disabledInk for a colour and hands the base style a copy of the option with that
 * colour in its palette. styleHint turns off etching and dithering, which would otherwise blur the
 * chosen ink.
 */
#include "ui/TrayMenuStyle.h"

#include "ui/TrayIconArtwork.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStyleOptionMenuItem>

namespace quelvar {

namespace {

// Steps from the disabled ink to the enabled one, the first that reads is taken.
constexpr int kMixSteps = 32;

QColor mixed(const QColor& from, const QColor& to, double amount)
{
    // Adding 0.5 makes the cast round to the nearest value: 100 towards 200 at 0.25 gives 125.
    const auto channel = [amount](int a, int b) { return int(a + (b - a) * amount + 0.5); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

// The ink must pass on both grounds, since the base style may paint either one under the menu.
bool reads(const QColor& ink, const QPalette& palette)
{
    for (QPalette::ColorRole ground : {QPalette::Window, QPalette::Base}) {
        if (TrayIconArtwork::contrast(ink.rgb(), palette.color(QPalette::Active, ground).rgb()) < TrayMenuStyle::kLeastContrast)
            return false;
    }
    return true;
}

} // namespace

TrayMenuStyle::TrayMenuStyle(const QString& baseStyle)
    : QProxyStyle(baseStyle)
{
}

void TrayMenuStyle::applyTo(QMenu& menu)
{
    // Owned by the application, which outlives its menus.
    static QPointer<TrayMenuStyle> shared;
    // The pointer clears itself when the application deletes the style, so a later application
    // gets a new one. The base is built from the style's name because a proxy takes ownership of a
    // style object passed to it.
    if (!shared) {
        shared = new TrayMenuStyle(QApplication::style()->name());
        shared->setParent(QCoreApplication::instance());
    }
    if (menu.style() != shared)
        menu.setStyle(shared);
}

QColor TrayMenuStyle::disabledInk(const QPalette& palette)
{
    const QColor disabled = palette.color(QPalette::Disabled, QPalette::Text);
    const QColor enabled = palette.color(QPalette::Active, QPalette::Text);
    for (int step = 0; step < kMixSteps; ++step) {
        const QColor ink = mixed(disabled, enabled, double(step) / kMixSteps);
        if (reads(ink, palette))
            return ink;
    }
    // Returned unchecked: where even the enabled text falls short of the contrast, nothing
    // stronger is available.
    return enabled;
}

int TrayMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    if (hint == SH_EtchDisabledText || hint == SH_DitherDisabledText)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TrayMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item || item->state.testFlag(State_Enabled)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The option is const and belongs to the caller, so the ink goes into a copy.
    QStyleOptionMenuItem readable = *item;
    const QColor ink = disabledInk(item->palette);
    // Styles take a disabled item's text from one of these roles.
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        readable.palette.setColor(QPalette::Disabled, role, ink);
    QProxyStyle::drawControl(element, &readable, painter, widget);
}

} // namespace quelvar
