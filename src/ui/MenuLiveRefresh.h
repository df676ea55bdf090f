#pragma once

#include "foundation/Scheduler.h"

#include <QObject>
#include <QPointer>

class QMenu;

namespace quelvar {

class AppState;
class MenuBuilder;

// Keeps an open tray menu current for as long as it lives: the sleep-blocker, work and agent
// sections are replaced in place when their lists change, and the work section every few seconds
// during the work trigger's grace (its minutes count down with nothing published); the Wi-Fi line
// follows the network (the header's time left is kept current by the builder, open or closed).
// Made when the menu opens and destroyed when it closes, so nothing of this runs while the menu is
// closed. Main thread only.
class MenuLiveRefresh final : public QObject {
    Q_OBJECT

public:
    static constexpr double kGraceRefreshInterval = 5.0;

    // `builder`, `state` and `scheduler` must outlive this object; `menu` may go first.
    MenuLiveRefresh(MenuBuilder& builder, AppState& state, QMenu& menu, Scheduler& scheduler);
    ~MenuLiveRefresh() override;

private:
    void refreshWorkDuringGrace();

    MenuBuilder& m_builder;
    AppState& m_state;
    QPointer<QMenu> m_menu;
    TimerHandle m_graceTimer;
};

} // namespace quelvar
