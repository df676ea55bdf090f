#pragma once

#include <QObject>
#include <QPointer>

class QMenu;

namespace quelvar {

class AppState;
class MenuBuilder;

// Keeps a shown tray menu current for as long as it lives: the sleep-blocker, work and agent
// sections are replaced in place when their lists change, and the Wi-Fi line follows the network
// (the header's time left and the work section's grace are kept current by the builder, shown or
// not). Made when the menu counts as shown and destroyed when it no longer does (MenuBuilder
// decides), so nothing of this runs while the menu is closed. Main thread only.
class MenuLiveRefresh final : public QObject {
    Q_OBJECT

public:
    // `builder` and `state` must outlive this object; `menu` may go first.
    MenuLiveRefresh(MenuBuilder& builder, AppState& state, QMenu& menu);
    ~MenuLiveRefresh() override;

private:
    MenuBuilder& m_builder;
    AppState& m_state;
    QPointer<QMenu> m_menu;
};

} // namespace quelvar
