#pragma once

#include <QPointer>

class QMenu;
class QObject;

namespace quelvar {

// Makes the items added to and removed from a menu, while an instance lives, reach a panel that
// reads the menu over D-Bus as one change. Qt's exported copy of a menu announces every item
// added or removed on its own (LayoutUpdated), and a panel reads the whole menu again for each
// (GetLayout): a menu of forty items built anew cost some eighty signals and as many reads in a
// few milliseconds. While a batch lives the exported copy's signals are held back; when it ends
// the menu's last item is put back in its place, and that one insertion announces the layout with
// every change made before it. Changes to an item's text or state alone are not held back: each
// is one signal and leaves the layout as it is.
//
// A menu that no StatusNotifierItem host reads (no tray yet, an XEmbed tray, offscreen) is left
// as it is. A batch inside another announces nothing: the outer one does. Main thread only.
class TrayMenuBatch final {
public:
    explicit TrayMenuBatch(QMenu& menu);
    ~TrayMenuBatch();
    TrayMenuBatch(const TrayMenuBatch&) = delete;
    TrayMenuBatch& operator=(const TrayMenuBatch&) = delete;

    // The copy of `menu` exported over D-Bus; null when none is.
    static QObject* exportedCopy(QMenu& menu);

private:
    QPointer<QMenu> m_menu;
    QPointer<QObject> m_exported;
};

} // namespace quelvar
