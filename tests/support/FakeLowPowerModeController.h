/*
 * Logs lid-close calls with their arguments and merely counts lid openings and restores, so tests
 * can check what was requested and how often.
 */
#pragma once

#include "services/LowPowerModeControllerProtocol.h"

#include <QList>

namespace quelvar::test {

// Records what the lid asked of the low-power mode.
class FakeLowPowerModeController final : public LowPowerModeControllerProtocol {
public:
    struct LidClosedCall {
        bool trustedNetworkActive = false;
        bool autoEnableEnabled = false;
        bool operator==(const LidClosedCall&) const = default;
    };

    // Set by the test alone: no handler here changes it, so enabledByUs() keeps its answer across
    // lid events.
    bool ours = false;
    QList<LidClosedCall> lidClosedCalls;
    int lidOpenedCalls = 0;
    int restoreCalls = 0;

    bool enabledByUs() const override { return ours; }
    void handleLidClosed(bool trustedNetworkActive, bool autoEnableEnabled) override
    {
        lidClosedCalls.append({trustedNetworkActive, autoEnableEnabled});
    }
    void handleLidOpened() override { ++lidOpenedCalls; }
    void restoreOnTerminate() override { ++restoreCalls; }
};

} // namespace quelvar::test
