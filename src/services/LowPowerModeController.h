#pragma once

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "services/LowPowerModeControllerProtocol.h"

#include <QLatin1StringView>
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
// machine without a low-power mode it does nothing. Main thread only; logs under "LowPowerMode".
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
    void sendSuggestionIfNotThrottled();

    const Clock& m_clock;
    const LowPowerModeState& m_lowPowerMode;
    DavivUzadaduServiceProtocol& m_davivUzadadu;
    QPointer<NotificationService> m_notificationService;
    Logger m_log{QStringLiteral("LowPowerMode")};
    bool m_enabledByUs = false;
    // When the last suggestion was due, on the continuous clock, so setting the wall clock can
    // neither silence suggestions nor repeat them.
    std::optional<ContinuousInstant> m_lastSuggestionAt;
};

} // namespace quelvar
