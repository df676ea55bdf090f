#pragma once

#include "foundation/Scheduler.h"

#include <QPointer>

#include <optional>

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

// Holds a menu's announcements to a panel back for a short while from the first change, so that a
// change whose parts arrive over several turns of the event loop (a session started, then the
// answers of the services it asked and the readings it set off, a few milliseconds apart) reaches
// the panel as one: one announcement, one read of the whole menu. The menu itself is current all
// along, and a panel that reads it meanwhile reads it as it is. Main thread only.
class TrayMenuSettling final {
public:
    // Long enough for the answers of the desktop's services on a busy machine.
    static constexpr double kSettleSeconds = 0.5;

    // `scheduler` must outlive this object.
    explicit TrayMenuSettling(Scheduler& scheduler);
    ~TrayMenuSettling();
    TrayMenuSettling(const TrayMenuSettling&) = delete;
    TrayMenuSettling& operator=(const TrayMenuSettling&) = delete;

    // `menu` is about to change: what it announces from now on waits until the settling time has
    // passed since the first change not yet announced.
    void changing(QMenu& menu);
    // Announces what is held at once (a panel is about to show the menu); nothing when nothing is.
    void announceNow();

private:
    Scheduler& m_scheduler;
    std::optional<TrayMenuBatch> m_held;
    TimerHandle m_release;
};

} // namespace quelvar
