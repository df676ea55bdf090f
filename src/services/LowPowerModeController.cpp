#include "services/LowPowerModeController.h"

#include "foundation/LocalizedText.h"
#include "platform/LowPowerModeState.h"
#include "platform/Platform.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/NotificationService.h"

#include <utility>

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
    m_lidClosed = true;
    const quint64 move = ++m_lidMoves;
    if (!trustedNetworkActive || !autoEnableEnabled) {
        m_log.info("LPM lid-close: skip (trusted=%{bool}d autoEnable=%{bool}d)", trustedNetworkActive, autoEnableEnabled);
        return;
    }
    const QPointer<QObject> alive(&m_lifetime);
    m_lowPowerMode.requestLowPowerMode(&m_lifetime, [this, alive, move](std::optional<bool> mode) {
        if (alive && move == m_lidMoves)
            switchOnWhileClosed(mode);
    });
}

void LowPowerModeController::switchOnWhileClosed(std::optional<bool> mode)
{
    // A machine without a low-power mode: its reading has said so once, and there is nothing to
    // switch or to suggest, unless the service that has it comes back while the lid is still
    // closed. A switch-on still under way covers this close too.
    if (!mode) {
        const QPointer<QObject> alive(&m_lifetime);
        const quint64 move = m_lidMoves;
        m_lowPowerMode.whenReadableAgain(&m_lifetime, [this, alive, move] {
            if (!alive || move != m_lidMoves)
                return;
            m_lowPowerMode.requestLowPowerMode(&m_lifetime, [this, alive, move](std::optional<bool> again) {
                if (alive && move == m_lidMoves && again)
                    switchOnWhileClosed(again);
            });
        });
        return;
    }
    if (m_switchingOn)
        return;
    // On, while this program's own switch-off has not been answered: the mode may be this
    // program's late switch-on, which the switch-off is about to undo. It is asked for again, and
    // the switches match whatever is still on its way to this wish.
    if (*mode && m_offUnconfirmed) {
        m_log.info("LPM lid-close: on, maybe by this program's own switch not answered yet; asked for again");
    } else if (*mode) {
        if (m_enabledByUs)
            m_log.info("LPM lid-close: already on (ours)");
        else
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
    m_switchingOn = true;
    m_switchedThisRun = true;
    const QPointer<QObject> alive(&m_lifetime);
    m_davivUzadadu.switchLowPowerMode(true, /*force=*/true, [this, alive](SwitchOutcome outcome) {
        if (!alive)
            return;
        m_switchingOn = false;
        m_onConfirmed = outcome == SwitchOutcome::done;
        if (outcome == SwitchOutcome::failed) {
            m_log.error("LPM lid-close: setLowPowerMode(true) failed");
            return;
        }
        // An answer still to come may yet switch it on: it is switched back as if it had.
        m_enabledByUs = true;
        if (outcome == SwitchOutcome::done)
            m_log.info("LPM lid-close: ENABLED via DavivUzadadu");
        else
            m_log.info("LPM lid-close: asked via DavivUzadadu, not answered yet; switched back at lid open all the same");
        if (!m_lidClosed)
            switchBackOff();
    });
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
    m_lidClosed = false;
    ++m_lidMoves;
    if (m_switchingOn) {
        m_log.info("LPM lid-open: switching back once the switch-on under way has ended");
        return;
    }
    if (!m_enabledByUs) {
        m_log.info("LPM lid-open: nothing to restore (we didn't enable it)");
        return;
    }
    switchBackOff();
}

void LowPowerModeController::switchBackOff()
{
    // Cleared also when switching back fails: the next lid close starts from what it reads.
    m_enabledByUs = false;
    if (!m_davivUzadadu.isInstalled())
        return;
    // Switched off anyway when someone switched it off meanwhile, so that the service lets go of
    // what it holds; the log says what became of the mode.
    m_offUnconfirmed = true;
    const bool onConfirmed = std::exchange(m_onConfirmed, false);
    const QPointer<QObject> alive(&m_lifetime);
    const quint64 move = m_lidMoves;
    m_lowPowerMode.requestLowPowerMode(&m_lifetime, [this, alive, onConfirmed, move](std::optional<bool> before) {
        if (!alive)
            return;
        // The lid closed again while the mode was read: that close decides, and a switch-off sent
        // now would land after it.
        if (move != m_lidMoves && m_lidClosed) {
            m_log.info("LPM lid-open: the lid closed again before switching back; left to that close");
            return;
        }
        m_davivUzadadu.switchLowPowerMode(false, /*force=*/false, [this, alive, before, onConfirmed](SwitchOutcome outcome) {
            if (!alive)
                return;
            m_offUnconfirmed = outcome == SwitchOutcome::notKnownYet;
            if (outcome == SwitchOutcome::failed) {
                m_log.error("LPM lid-open: setLowPowerMode(false) failed");
                return;
            }
            if (outcome == SwitchOutcome::notKnownYet) {
                m_log.info("LPM lid-open: asked via DavivUzadadu, not answered yet; carried out when it is");
                return;
            }
            // A switch-on that was only asked for may simply not have landed: the readings say
            // nothing about anyone else then.
            if (!onConfirmed) {
                m_log.info("LPM lid-open: RESTORED via DavivUzadadu");
                return;
            }
            if (before == false) {
                m_log.info("LPM lid-open: left alone (switched off by someone else meanwhile)");
                return;
            }
            m_lowPowerMode.requestLowPowerMode(&m_lifetime, [this, alive](std::optional<bool> after) {
                if (!alive)
                    return;
                if (after == true)
                    m_log.info("LPM lid-open: left on (switched on by someone else too)");
                else
                    m_log.info("LPM lid-open: RESTORED via DavivUzadadu");
            });
        });
    });
}

void LowPowerModeController::restoreOnTerminate()
{
    // Whatever this run switched is switched back, also a switch still under way: the switches
    // match it to nothing being wanted, within their bound; the service skips a switch-off that
    // was done already.
    if (!m_switchedThisRun || !m_davivUzadadu.isInstalled())
        return;
    m_davivUzadadu.setLowPowerMode(false, /*force=*/false);
    m_enabledByUs = false;
}

} // namespace quelvar
