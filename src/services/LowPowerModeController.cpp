#include "services/LowPowerModeController.h"

#include "foundation/LocalizedText.h"
#include "platform/LowPowerModeState.h"
#include "platform/Platform.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/NotificationService.h"

namespace quelvar {

LowPowerModeController::LowPowerModeController(const Platform& platform, DavivUzadaduServiceProtocol& davivUzadadu,
                                               NotificationService* notificationService)
    : m_clock(*platform.clock)
    , m_lowPowerMode(*platform.lowPowerMode)
    , m_davivUzadadu(davivUzadadu)
    , m_notificationService(notificationService)
{
}

void LowPowerModeController::handleLidClosed(bool trustedNetworkActive, bool autoEnableEnabled)
{
    if (!trustedNetworkActive || !autoEnableEnabled) {
        m_log.info("LPM lid-close: skip (trusted=%{bool}d autoEnable=%{bool}d)", trustedNetworkActive, autoEnableEnabled);
        return;
    }
    const auto mode = m_lowPowerMode.lowPowerMode();
    // A machine without a low-power mode: its reading has said so once, and there is nothing to
    // switch or to suggest.
    if (!mode)
        return;
    if (*mode) {
        m_log.info("LPM lid-close: skip (already on, not ours)");
        return;
    }
    if (!m_davivUzadadu.isInstalled()) {
        m_log.info("LPM lid-close: DavivUzadadu not installed, sending suggestion");
        sendSuggestionIfNotThrottled();
        return;
    }
    // The mode is off now, whatever the service last set: someone switched it off since, so its
    // memory of having switched it on must not spare the call.
    if (!m_davivUzadadu.setLowPowerMode(true, /*force=*/true)) {
        m_log.error("LPM lid-close: setLowPowerMode(true) failed");
        return;
    }
    m_enabledByUs = true;
    m_log.info("LPM lid-close: ENABLED via DavivUzadadu");
}

void LowPowerModeController::sendSuggestionIfNotThrottled()
{
    const ContinuousInstant now = m_clock.continuousNow();
    if (m_lastSuggestionAt && now.secondsSince(*m_lastSuggestionAt) < kSuggestionInterval)
        return;
    if (m_notificationService) {
        m_notificationService->send(QString(suggestionIdentifier), L(QStringLiteral("notification.lpm_suggestion.title")),
                                    L(QStringLiteral("notification.lpm_suggestion.body")),
                                    QString(NotificationService::lowPowerSuggestionCategory));
    }
    m_lastSuggestionAt = now;
}

void LowPowerModeController::handleLidOpened()
{
    if (!m_enabledByUs) {
        m_log.info("LPM lid-open: nothing to restore (we didn't enable it)");
        return;
    }
    if (m_davivUzadadu.isInstalled()) {
        // Switched off anyway when someone switched it off meanwhile, so that the service lets go
        // of what it holds; the log says what became of the mode.
        const auto before = m_lowPowerMode.lowPowerMode();
        if (!m_davivUzadadu.setLowPowerMode(false, /*force=*/false))
            m_log.error("LPM lid-open: setLowPowerMode(false) failed");
        else if (before == false)
            m_log.info("LPM lid-open: left alone (switched off by someone else meanwhile)");
        else if (m_lowPowerMode.lowPowerMode() == true)
            m_log.info("LPM lid-open: left on (switched on by someone else too)");
        else
            m_log.info("LPM lid-open: RESTORED via DavivUzadadu");
    }
    // Cleared also when switching back failed: the next lid close starts from what it reads.
    m_enabledByUs = false;
}

void LowPowerModeController::restoreOnTerminate()
{
    if (!m_enabledByUs || !m_davivUzadadu.isInstalled())
        return;
    m_davivUzadadu.setLowPowerMode(false, /*force=*/false);
    m_enabledByUs = false;
}

} // namespace quelvar
