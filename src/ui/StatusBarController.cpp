#include "ui/StatusBarController.h"

#include "core/AppState.h"
#include "core/TimerManager.h"
#include "foundation/LocalizedText.h"
#include "foundation/NotificationCenter.h"
#include "models/Duration.h"
#include "ui/Windows.h"

#include <QFontMetrics>
#include <QMenu>
#include <QToolTip>

#include <algorithm>

namespace quelvar {

namespace {

bool showsBatteryEstimate(const StatusBarController::TitleInputs& inputs)
{
    const BatteryMonitor::State& battery = inputs.battery;
    return inputs.showBatteryEstimate && battery.hasBattery && !battery.isOnACPower
        && battery.estimatedMinutesRemaining.value_or(0) >= 1;
}

} // namespace

StatusBarController::StatusBarController(AppState& state, StatusItemHost& host, Windows* windows, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_host(host)
    , m_windows(windows)
    // A tray's tooltip may be drawn by the panel rather than by Qt, but from the same installed fonts.
    , m_tooltipTextCheck([](const QString& text) { return fontCanDraw(QToolTip::font(), text); })
{
    connect(&m_host, &StatusItemHost::clicked, this, &StatusBarController::handleClick);

    connect(&m_state, &AppState::isActiveChanged, this, &StatusBarController::updateIcon);
    connect(&m_state, &AppState::menuBarIconStyleChanged, this, &StatusBarController::updateIcon);
    TimerManager* const timer = &m_state.timerManager();
    connect(timer, &TimerManager::remainingSecondsChanged, this, &StatusBarController::handleRemainingTimeChanged);
    connect(timer, &TimerManager::isRunningChanged, this, &StatusBarController::updateLabel);
    connect(&m_state, &AppState::batteryStateChanged, this, &StatusBarController::updateLabel);
    connect(&m_state, &AppState::isWaitingForPowerManagerChanged, this, &StatusBarController::updateLabel);
    connect(&m_state, &AppState::isClamshellDefeatRefusedChanged, this, &StatusBarController::updateLabel);
    connect(&m_state, &AppState::showBatteryEstimateChanged, this, &StatusBarController::updateLabel);
    // Switching the time off shows at once, not only on the countdown's next tick.
    connect(&m_state, &AppState::showRemainingTimeChanged, this, &StatusBarController::updateLabel);
    // The texts follow the language. The state announces a new language before the string table
    // is switched, so the tooltip is built again on the table's own notice, once it is in force.
    NotificationCenter& center = NotificationCenter::shared();
    const QPointer<StatusBarController> self(this);
    m_languageChanges = NotificationObservation(
        center, center.addObserver(QString::fromLatin1(Localization::languageChanged), [self](const Notification&) {
            if (self)
                self->updateLabel();
        }));
    connect(&m_state, &AppState::localizationRevisionChanged, this, &StatusBarController::updateIcon);
    updateIcon();
}

StatusBarController::~StatusBarController() = default;

void StatusBarController::setTooltipTextCheck(TextCheck check)
{
    m_tooltipTextCheck = std::move(check);
    m_batteryGlyphDrawable.reset();
    updateLabel();
}

void StatusBarController::setMenu(QMenu* menu)
{
    m_host.setMenu(menu);
}

QString StatusBarController::makeTitle(const TitleInputs& inputs)
{
    QString title;
    if (inputs.isActive && inputs.showRemainingTime && inputs.timerRunning)
        title += TimerManager::formatRemaining(inputs.remainingSeconds);
    if (showsBatteryEstimate(inputs)) {
        if (!title.isEmpty())
            title += QString::fromUtf8(kSeparator);
        // Beside the time left a bare figure would read as a second countdown: without the glyph,
        // words say whose time it is.
        const QString estimate = Duration::formatMinutes(*inputs.battery.estimatedMinutesRemaining);
        title += inputs.batteryGlyph ? QString::fromUtf8(kBatteryGlyph) + estimate : L("status.battery_estimate", estimate);
    }
    if (!title.isEmpty())
        title.prepend(QLatin1Char(' '));
    return title;
}

bool StatusBarController::fontCanDraw(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    const QList<uint> characters = text.toUcs4();
    return std::all_of(characters.begin(), characters.end(), [&metrics](uint character) { return metrics.inFontUcs4(character); });
}

void StatusBarController::updateIcon()
{
    // The state is published again on every heartbeat; the drawing and the tray's copy of it only
    // change with what they show.
    const DrawnIcon icon{m_state.isActive(), m_state.menuBarIconStyle()};
    if (icon != m_drawnIcon) {
        m_drawnIcon = icon;
        m_host.setIcon(icon.style.trayIcon(icon.isActive));
    }
    updateLabel();
}

void StatusBarController::handleRemainingTimeChanged()
{
    if (TimerManager::countdownStep(m_state.timerManager().remainingSeconds()) != m_shownCountdownStep)
        updateLabel();
}

bool StatusBarController::batteryGlyphDrawable()
{
    // The fonts do not change under a running program often enough to ask more than once, and the
    // first question may load fallback fonts.
    if (!m_batteryGlyphDrawable)
        m_batteryGlyphDrawable = m_tooltipTextCheck && m_tooltipTextCheck(QString::fromUtf8(kBatteryGlyph));
    return *m_batteryGlyphDrawable;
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
    // Asked only once an estimate shows: the answer may cost a look through the fallback fonts.
    inputs.batteryGlyph = showsBatteryEstimate(inputs) && batteryGlyphDrawable();
    m_shownCountdownStep = TimerManager::countdownStep(inputs.remainingSeconds);
    const QString title = makeTitle(inputs);

    const char* const status = !inputs.isActive                     ? "a11y.status_inactive"
                               : m_state.isWaitingForPowerManager() ? "a11y.status_waiting_for_power_manager"
                               : m_state.isClamshellDefeatRefused() ? "a11y.status_active_lid_not_covered"
                                                                    : "a11y.status_active";
    QString toolTip = L(status);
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
    if (m_state.hasSeenOnboarding() || !m_windows)
        return;
    const QPointer<StatusBarController> self(this);
    m_windows->showHint(m_host.geometry(), [self] {
        if (self)
            self->dismissOnboarding();
    });
}

void StatusBarController::dismissOnboarding()
{
    if (m_windows)
        m_windows->closeHint();
    m_state.setHasSeenOnboarding(true);
}

} // namespace quelvar
