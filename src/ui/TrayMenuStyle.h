#pragma once

#include <QPalette>
#include <QProxyStyle>

class QMenu;

namespace quelvar {

// The look of the program's own popup of the tray menu: the application's style, with the items
// that cannot be chosen (headers, information lines) drawn flat and readable. Styles etch such text
// with a shadow in the palette's light colour, which smears it on a dark menu, and grey it to
// well under the contrast text needs to be read; the lines carry what the menu has to say.
//
// One instance serves every menu of the application; it is made for the first menu and follows the
// application's style as it was then. Main thread only.
class TrayMenuStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // How far a disabled item's text stands out from the menu's background, at least.
    static constexpr double kLeastContrast = 5.0;

    // Gives `menu` this look (a submenu needs its own call: a style does not pass to child menus).
    static void applyTo(QMenu& menu);

    // The ink of a disabled item in `palette`: the palette's own disabled text, moved towards the
    // enabled text only as far as it takes to stand kLeastContrast from the window and base colours,
    // the backgrounds that styles lay under a menu.
    static QColor disabledInk(const QPalette& palette);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget = nullptr) const override;

private:
    explicit TrayMenuStyle(const QString& baseStyle);
};

} // namespace quelvar
