/*
 * Builds the window controllers and passes the shell's calls on to them. The settings,
 * custom-duration and tour controllers exist from construction on, while the hint is made at its
 * first showing and then kept. Direct calls and posted notifications end in the same controller
 * methods.
 */
#include "windows/ViewWindows.h"

#include "core/AppState.h"
#include "views/SettingsSidebarModel.h"
#include "views/SettingsTab.h"
#include "views/ViewPalette.h"
#include "windows/CustomDurationPanel.h"
#include "windows/OnboardingPopover.h"
#include "windows/SettingsWindowController.h"
#include "windows/WelcomeTourWindowController.h"

#include <QQuickWindow>

namespace quelvar {

ViewWindows::ViewWindows(const WindowServices& services)
{
    ViewPalette::shared().follow(services.appearance);
    // State, clock and defaults are dereferenced unchecked, so they must be set; the tour keeps
    // references to state and defaults, which must outlive it.
    AppState& state = *services.state;
    m_settings = std::make_unique<SettingsWindowController>(&state, &state.notificationService(), services.activation,
                                                            m_views.provider());
    // Set before any window is built, because the launch-at-login switch takes its login item at
    // that moment.
    if (services.loginItems)
        m_settings->setLoginItemService(*services.loginItems);
    m_customDuration = std::make_unique<CustomDurationPanel>(m_views.provider(), *services.clock,
                                                             CustomDurationPanel::startingManualSession(state));
    m_tour = std::make_unique<WelcomeTourWindowController>(state, *services.defaults, services.activation, m_views.provider());
    m_tour->setTrays(services.trays);
    if (services.sendBugReport) {
        NotificationCenter& center = NotificationCenter::shared();
        m_bugReportRequests = NotificationObservation(center,
            center.addObserver(QString::fromLatin1(SettingsSidebarModel::reportBugNotification),
                               [send = services.sendBugReport](const Notification&) { send(); }));
    }
}

ViewWindows::~ViewWindows() = default;

void ViewWindows::showSettings(const QVariantMap& request)
{
    m_settings->showSettings(SettingsTabs::requested(request));
}

void ViewWindows::showCustomDurationPicker()
{
    m_customDuration->showCustomDurationPicker();
}

// Also true when a tour already open was merely raised.
bool ViewWindows::showTourIfNeeded(const QString& version)
{
    return m_tour->showIfNeeded(version);
}

void ViewWindows::showTour()
{
    m_tour->handleShowRequest();
}

// Runs once for each tour window that closes, but not when the controller is destroyed.
void ViewWindows::setOnTourClose(std::function<void()> onClose)
{
    m_tour->setOnClose(std::move(onClose));
}

void ViewWindows::showHint(const QRect& anchor, std::function<void()> onDismiss)
{
    // The popover's callback looks this member up when the button is pressed, so a reused popover
    // calls the latest one.
    m_onHintDismiss = std::move(onDismiss);
    if (!m_hint) {
        m_hint = std::make_unique<OnboardingPopover>(m_views.engine(), [this] {
            if (m_onHintDismiss)
                m_onHintDismiss();
        });
    }
    m_hint->show(anchor);
}

void ViewWindows::closeHint()
{
    if (m_hint)
        m_hint->close();
}

bool ViewWindows::isShowingAny() const
{
    // Each controller drops its window when it closes.
    const QQuickWindow* const panel = m_customDuration->customDurationWindow();
    // The panel's window can outlast its closing by the title-bar button, hence the visibility
    // check.
    return m_settings->window() || (panel && panel->isVisible()) || m_tour->window() || (m_hint && m_hint->isVisible());
}

} // namespace quelvar
