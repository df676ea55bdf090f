#pragma once

#include "services/DavivUzadaduServiceProtocol.h"

#include <QList>

#include <optional>

namespace quelvar::test {

// The privileged sleep-control service as a recording stand-in: nothing is switched, every call
// is kept, and the answers are the test's.
class FakeDavivUzadaduService final : public DavivUzadaduServiceProtocol {
public:
    struct DisableSleepCall {
        bool enabled = false;
        bool force = false;
        bool operator==(const DisableSleepCall&) const = default;
    };

    bool installed = false;
    // What the flag reads as; absent: unreadable.
    std::optional<bool> sleepDisabled = false;
    bool setDisableSleepResult = true;
    bool setLowPowerModeResult = true;
    // Answer of a refresh after an installation; absent: keep `installed`.
    std::optional<bool> installedAfterRefresh;
    QList<DisableSleepCall> disableSleepCalls;
    QList<DisableSleepCall> lowPowerModeCalls;
    QList<std::function<void(DavivUzadaduInstallResult)>> pendingInstalls;
    // The system's refusal of the flag, as the test sets it with `refuse`.
    std::optional<QString> refusal;
    std::function<void()> refusalChanged;

    void refuse(std::optional<QString> why)
    {
        refusal = std::move(why);
        if (refusalChanged)
            refusalChanged();
    }

    bool isInstalled() const override { return installed; }
    bool setDisableSleep(bool enabled, bool force) override
    {
        disableSleepCalls.append({enabled, force});
        return setDisableSleepResult;
    }
    std::optional<bool> isSleepDisabled() override { return sleepDisabled; }
    std::optional<QString> disableSleepRefusal() const override { return refusal; }
    void setOnDisableSleepRefusalChanged(std::function<void()> changed) override { refusalChanged = std::move(changed); }
    bool refreshInstallationStatus() override
    {
        if (installedAfterRefresh)
            installed = *installedAfterRefresh;
        return installed;
    }
    void installBundledFragment(std::function<void(DavivUzadaduInstallResult)> completion) override
    {
        pendingInstalls.append(std::move(completion));
    }
    bool setLowPowerMode(bool enabled, bool force) override
    {
        lowPowerModeCalls.append({enabled, force});
        return setLowPowerModeResult;
    }
};

} // namespace quelvar::test
