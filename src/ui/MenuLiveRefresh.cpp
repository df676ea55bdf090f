#include "ui/MenuLiveRefresh.h"

#include "core/AppState.h"
#include "ui/MenuBuilder.h"

#include <QMenu>

namespace quelvar {

MenuLiveRefresh::MenuLiveRefresh(MenuBuilder& builder, AppState& state, QMenu& menu)
    : m_builder(builder)
    , m_state(state)
    , m_menu(&menu)
{
    // Each connection names this object as its context, so none outlives the open menu.
    connect(&state, &AppState::sleepBlockersChanged, this, [this] {
        if (m_menu)
            m_builder.refreshSleepBlockerSection(*m_menu, m_state.sleepBlockers());
    });
    connect(&state, &AppState::workStatusChanged, this, [this] {
        if (m_menu)
            m_builder.refreshWorkSection(*m_menu, m_state.workStatus());
    });
    connect(&state, &AppState::agentSessionsChanged, this, [this] {
        if (m_menu)
            m_builder.refreshAgentSection(*m_menu, m_state.agentSessions());
    });
    const auto refreshWiFi = [this] {
        if (m_menu)
            m_builder.refreshTrustedWiFiLine(*m_menu);
    };
    // Whether Wi-Fi can be read at all (the service that reports it left or came back) is part
    // of what the line says, also when the connection reads "not connected" before and after.
    connect(&state, &AppState::isWiFiReadableChanged, this, refreshWiFi);
    connect(&state, &AppState::isWiFiConnectedChanged, this, refreshWiFi);
    connect(&state, &AppState::currentSSIDChanged, this, refreshWiFi);
    connect(&state, &AppState::locationAuthorizationChanged, this, refreshWiFi);
    connect(&state, &AppState::trustedNetworksChanged, this, refreshWiFi);
}

MenuLiveRefresh::~MenuLiveRefresh() = default;

} // namespace quelvar
