#include "ui/StatusBarController.h"

#include "core/AppState.h"
#include "core/TimerManager.h"
#include "foundation/LocalizedText.h"
#include "models/Duration.h"
#include "ui/OnboardingPopover.h"

#include <QMenu>

namespace quelvar {

StatusBarController::StatusBarController(AppState& state, StatusItemHost& host, EngineProvider engine, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_host(host)
    , m_engine(std::move(engine))
{
    connect(&m_host, &StatusItemHost::clicked, this, &StatusBarController::handleClick);

    connect(&m_state, &AppState::isActiveChanged, this, &StatusBarController::updateIcon);
    connect(&m_state, &AppState::menuBarIconStyleChanged, this, &StatusBarController::updateIcon);
    TimerManager* const timer = &m_state.timerManager();
    connect(timer, &TimerManager::remainingSecondsChanged, this, &StatusBarController::updateLabel);
    connect(timer, &TimerManager::isRunningChanged, this, &StatusBarController::updateLabel);
    connect(&m_state, &AppState::batteryStateChanged, this, &StatusBarController::updateLabel);
    connect(&m_state, &AppState::showBatteryEstimateChanged, this, &StatusBarController::updateLabel);
    // Switching the time off shows at once, not only on the countdown's next tick.
    connect(&m_state, &AppState::showRemainingTimeChanged, this, &StatusBarController::updateLabel);
    // The texts follow the language.
    connect(&m_state, &AppState::languageChanged, this, &StatusBarController::updateIcon);
    connect(&m_state, &AppState::localizationRevisionChanged, this, &StatusBarController::updateIcon);
    updateIcon();
}

StatusBarController::~StatusBarController() = default;

void StatusBarController::setMenu(QMenu* menu)
{
    m_host.setMenu(menu);
}

QString StatusBarController::makeTitle(const TitleInputs& inputs)
{
    QString title;
    if (inputs.isActive && inputs.showRemainingTime && inputs.timerRunning)
        title += Duration::formatInterval(inputs.remainingSeconds);
    const BatteryMonitor::State& battery = inputs.battery;
    const qint64 estimate = battery.estimatedMinutesRemaining.value_or(0);
    if (inputs.showBatteryEstimate && battery.hasBattery && !battery.isOnACPower && estimate >= 1) {
        if (!title.isEmpty())
            title += QString::fromUtf8(kSeparator);
        title += QString::fromUtf8(kBatteryGlyph) + Duration::formatMinutes(estimate);
    }
    if (!title.isEmpty())
        title.prepend(QLatin1Char(' '));
    return title;
}

void StatusBarController::updateIcon()
{
    const bool active = m_state.isActive();
    m_host.setIcon(m_state.menuBarIconStyle().image(active, m_host.devicePixelRatio()));
    updateLabel();
}

void StatusBarController::updateLabel()
{
    TitleInputs inputs;
    inputs.isActive = m_state.isActive();
    inputs.showRemainingTime = m_state.showRemainingTime();
    inputs.timerRunning = m_state.timerManager().isRunning();
    inputs.remainingSeconds = m_state.timerManager().remainingSeconds();
    inputs.showBatteryEstimate = m_state.showBatteryEstimate();
    inputs.battery = m_state.batteryState();
    const QString title = makeTitle(inputs);

    QString toolTip = L(inputs.isActive ? "a11y.status_active" : "a11y.status_inactive");
    if (!title.isEmpty())
        toolTip += QLatin1Char('\n') + title.trimmed();

    if (title != m_title) {
        m_title = title;
        Q_EMIT titleChanged();
    }
    if (toolTip != m_toolTip) {
        m_toolTip = toolTip;
        m_host.setToolTip(toolTip);
        Q_EMIT toolTipChanged();
    }
}

void StatusBarController::handleClick(StatusItemClick click)
{
    if (click.button == StatusItemClick::Button::right || click.control) {
        // The menu sets the triggers' menu-open state and refreshes itself while it shows.
        m_host.openMenu();
        return;
    }
    m_state.toggle();
}

void StatusBarController::showOnboarding()
{
    if (m_state.hasSeenOnboarding())
        return;
    if (!m_onboardingPopover) {
        QQmlEngine* const engine = m_engine ? m_engine() : nullptr;
        if (!engine)
            return;
        m_onboardingPopover = std::make_unique<OnboardingPopover>(*engine, [this] { dismissOnboarding(); });
    }
    m_onboardingPopover->show(m_host.geometry());
}

void StatusBarController::dismissOnboarding()
{
    if (m_onboardingPopover)
        m_onboardingPopover->close();
    m_state.setHasSeenOnboarding(true);
}

} // namespace quelvar
