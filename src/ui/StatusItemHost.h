#pragma once

#include "models/MenuBarIconStyle.h"

#include <QObject>
#include <QRect>
#include <QString>

class QMenu;

namespace quelvar {

// A click on the status item, as the tray reports it.
struct StatusItemClick {
    enum class Button { left, right };
    Button button = Button::left;
    // Control was held: a left click with Control opens the menu instead of toggling.
    bool control = false;
};

// The place in the desktop's tray where the program shows its status item: an icon, a tooltip and
// a menu. The desktop's tray is one implementation; tests use one that records. A tray cannot show
// text beside its icon, so whatever the item says besides its state goes into the tooltip.
// Main thread only.
class StatusItemHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False where the desktop has no tray: the item is then never seen, and the program stays
    // reachable through its addresses and desktop requests.
    virtual bool isAvailable() const = 0;
    // A mask drawing: the host colours it to suit the panel.
    virtual void setIcon(const TemplateImage& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    // The menu of the item, set once for its life: trays that export the menu to the panel read
    // its contents whenever it is about to show. The host does not own it.
    virtual void setMenu(QMenu* menu) = 0;
    // Opens the menu under the item, for a click that the tray does not answer with the menu
    // itself.
    virtual void openMenu() = 0;
    // Where the item sits on the screen; empty when the tray does not tell.
    virtual QRect geometry() const = 0;

Q_SIGNALS:
    void clicked(quelvar::StatusItemClick click);
};

} // namespace quelvar
