#pragma once

#include "core/SleepPreventionProtocol.h"
#include "foundation/Logger.h"
#include "foundation/Scheduler.h"
#include "platform/PowerAssertions.h"

#include <string_view>

namespace quelvar {

// The only holder of the program's own keep-awake assertion and of the screen-saver prevention,
// which declares user activity every four seconds where a declaration lasts only a few seconds,
// and once where it lasts until released. A display assertion whose display part lapsed, a
// lasting declaration the display service dropped, and a screen-saver prevention asked for while
// no display service answered are taken as soon as the power manager says the display service has
// appeared. Whether the screen saver is held off is read from what holds now, never remembered,
// and a change of it that no call made is passed on (setOnScreenSaverChanged). Destroying the
// service releases both and ends the renewals. Main thread only.
class SleepPreventionService final : public SleepPreventionProtocol {
public:
    // The names other tools show for the program's assertions.
    static constexpr const char* kAssertionName = "Mirtel prevents sleep";
    static constexpr const char* kScreenSaverActivityName = "Mirtel prevents screensaver";
    static constexpr double kScreenSaverRenewalInterval = 4.0;

    SleepPreventionService(PowerAssertions& powerAssertions, Scheduler& scheduler);
    ~SleepPreventionService() override;
    SleepPreventionService(const SleepPreventionService&) = delete;
    SleepPreventionService& operator=(const SleepPreventionService&) = delete;

    // The power manager's type string of each depth.
    static QString assertionTypeString(AssertionType type);

    bool isActive() const override { return m_isActive; }
    bool isAwaitingAnswer() const override;
    std::optional<AssertionType> currentType() const override { return m_currentType; }
    bool holdsDisplay() const override;
    bool isScreenSaverPreventionActive() const override;
    std::optional<SleepPreventionError> screenSaverPreventionFailure() const override;
    void setOnScreenSaverChanged(std::function<void()> onChanged) override { m_onScreenSaverChanged = std::move(onChanged); }
    bool isAssertionStillHeld() const override;
    bool keepAssertionHeld() override;
    bool isAvailable() const override { return m_powerAssertions.isAvailable(); }
    void setOnScreenSaverPreventionFailed(std::function<void()> onFailed) override
    {
        m_onScreenSaverPreventionFailed = std::move(onFailed);
    }
    void setOnPowerManagerChanged(std::function<void()> onChanged) override
    {
        m_powerAssertions.setOnPowerManagerChanged(std::move(onChanged));
    }
    void setOnAssertionAnswered(std::function<void(const std::optional<SleepPreventionError>&)> onAnswered) override
    {
        m_onAssertionAnswered = std::move(onAnswered);
    }

    // Always releases the held assertion first, also for the same type, then creates the new one;
    // on failure the service is left without an assertion.
    void start(AssertionType type) override;
    // A failed release is logged and the assertion counts as released anyway.
    void stop() override;
    // Does nothing while already active; a failed first declaration leaves it inactive (logged
    // once while the same failure repeats) until the display service appears or it is asked again.
    void startScreenSaverPrevention() override;
    void stopScreenSaverPrevention() override;

    PowerAssertions::AssertionId assertionID() const { return m_assertionID; }

private:
    void release(PowerAssertions::AssertionId id, std::string_view failureFormat);
    void handleAssertionAnswer(PowerAssertions::AssertionId id, PowerAssertions::ReturnCode code);
    PowerAssertions::ReturnCode declareUserActivity();
    // The first declaration and, where it lasts only a while, the renewals.
    PowerAssertions::ReturnCode beginScreenSaverPrevention();
    void renewScreenSaverPrevention();
    // Declares user activity again when a lasting declaration was dropped.
    void restoreLapsedScreenSaverPrevention();

    PowerAssertions& m_powerAssertions;
    Scheduler& m_scheduler;
    Logger m_log{QStringLiteral("SleepPrevention")};

    PowerAssertions::AssertionId m_assertionID = 0;
    bool m_isActive = false;
    std::optional<AssertionType> m_currentType;
    // The failure of the last answer that came late, while it repeats.
    std::optional<PowerAssertions::ReturnCode> m_answerFailure;
    std::function<void(const std::optional<SleepPreventionError>&)> m_onAssertionAnswered;
    // Declared (a declaration id is held), whether or not the declaration holds now.
    bool m_isScreenSaverPreventionActive = false;
    // Asked for and not stopped since, whether or not it holds.
    bool m_isScreenSaverPreventionWanted = false;
    // The failure of the last first declaration, while it repeats.
    std::optional<PowerAssertions::ReturnCode> m_screenSaverFailure;
    std::function<void()> m_onScreenSaverPreventionFailed;
    std::function<void()> m_onScreenSaverChanged;
    // The renewal timer; owned here so that it cannot outlive the service.
    TimerHandle m_screenSaverTimer;
    PowerAssertions::AssertionId m_screenSaverAssertionID = 0;
};

} // namespace quelvar
