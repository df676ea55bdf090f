#pragma once

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "services/LowPowerModeControllerProtocol.h"

#include <QLatin1StringView>
#include <QObject>
#include <QPointer>

#include <optional>

namespace quelvar {

class DavivUzadaduServiceProtocol;
class LowPowerModeState;
class NotificationService;
struct Platform;

// Switches the machine's low-power mode on when the lid closes while the machine stays awake on a
// trusted network, through the privileged sleep-control service, and off again when the lid opens
// or the program quits; a mode the user had switched on is never touched. Without the privileged
// service it suggests, at most once every 30 minutes, that the user switch it on by hand. On a
// machine without a low-power mode it does nothing. A lid that moves never waits for the mode:
// it is read and switched without waiting, and what comes back is handled when it comes, for the
// lid as it is then (a switch-on that ends after the lid opened is switched back off at once; a
// switch-off whose reading comes after the lid closed again is left to that close). Its own
// switch whose answer has not come is never taken for someone else's. Main thread only; logs
// under "LowPowerMode".
class LowPowerModeController final : public LowPowerModeControllerProtocol {
public:
    static constexpr double kSuggestionInterval = 1800.0;
    static constexpr QLatin1StringView suggestionIdentifier{"lpm-suggestion"};

    // Reads the low-power mode and the clock from the platform. The notification service may go
    // away first; suggestions then go nowhere.
    LowPowerModeController(const Platform& platform, DavivUzadaduServiceProtocol& davivUzadadu,
                           NotificationService* notificationService);

    bool enabledByUs() const override { return m_enabledByUs; }
    void handleLidClosed(bool trustedNetworkActive, bool autoEnableEnabled) override;
    void handleLidOpened() override;
    void restoreOnTerminate() override;

private:
    using SwitchOutcome = DavivUzadaduServiceProtocol::SwitchOutcome;

    void switchOnWhileClosed(std::optional<bool> mode);
    void switchBackOff();
    void sendSuggestionIfNotThrottled();

    const Clock& m_clock;
    LowPowerModeState& m_lowPowerMode;
    DavivUzadaduServiceProtocol& m_davivUzadadu;
    QPointer<NotificationService> m_notificationService;
    Logger m_log{QStringLiteral("LowPowerMode")};
    bool m_enabledByUs = false;
    // The lid as last reported, and how often it moved: a reading that comes back after the lid
    // moved again is for a lid that is no longer there.
    bool m_lidClosed = false;
    quint64 m_lidMoves = 0;
    // A switch-on that has not ended yet.
    bool m_switchingOn = false;
    // Whether the last switch-on was answered as done, not only asked for: only then do the
    // readings around the switch-off tell what someone else did.
    bool m_onConfirmed = false;
    // A switch-off whose answer has not come: a mode that reads on may still be this program's.
    bool m_offUnconfirmed = false;
    // Whether this run switched the mode at all: the quit switches it back then (the service
    // skips a switch-off that was done already).
    bool m_switchedThisRun = false;
    // When the last suggestion was due, on the continuous clock, so setting the wall clock can
    // neither silence suggestions nor repeat them.
    std::optional<ContinuousInstant> m_lastSuggestionAt;
    // Readings and switch endings reach the controller only while it lives.
    QObject m_lifetime;
};

} // namespace quelvar
