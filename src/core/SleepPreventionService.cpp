#include "core/SleepPreventionService.h"

#include "core/SleepPreventionError.h"

#include <utility>

namespace quelvar {

namespace {

// Local user activity, as opposed to activity reported for a remote session.
constexpr int kLocalUserActivity = 0;

} // namespace

SleepPreventionService::SleepPreventionService(PowerAssertions& powerAssertions, Scheduler& scheduler)
    : m_powerAssertions(powerAssertions)
    , m_scheduler(scheduler)
{
    // Waiting for the next check would leave the display free to sleep for up to a heartbeat.
    m_powerAssertions.setOnDisplayServiceAppeared([this] {
        keepAssertionHeld();
        restoreLapsedScreenSaverPrevention();
    });
    m_powerAssertions.setOnAssertionAnswered([this](PowerAssertions::AssertionId id, PowerAssertions::ReturnCode code) {
        handleAssertionAnswer(id, code);
    });
    m_powerAssertions.setOnDisplayHoldChanged([this] {
        // A copy, so the handler may replace the callback.
        const auto onChanged = m_onScreenSaverChanged;
        if (onChanged)
            onChanged();
    });
}

SleepPreventionService::~SleepPreventionService()
{
    m_powerAssertions.setOnDisplayServiceAppeared({});
    m_powerAssertions.setOnPowerManagerChanged({});
    m_powerAssertions.setOnAssertionAnswered({});
    m_powerAssertions.setOnDisplayHoldChanged({});
    stop();
    stopScreenSaverPrevention();
}

QString SleepPreventionService::assertionTypeString(AssertionType type)
{
    switch (type) {
    case AssertionType::noIdleSleep:
        return QString::fromLatin1(PowerAssertions::kPreventUserIdleSystemSleep);
    case AssertionType::noSystemSleep:
        return QString::fromLatin1(PowerAssertions::kPreventSystemSleep);
    case AssertionType::noDisplaySleep:
        return QString::fromLatin1(PowerAssertions::kNoDisplaySleep);
    }
    // Only a cast reaches here; the mildest depth is the safe reading.
    return QString::fromLatin1(PowerAssertions::kPreventUserIdleSystemSleep);
}

bool SleepPreventionService::isAssertionStillHeld() const
{
    return m_isActive && m_assertionID != 0 && m_powerAssertions.copyAssertionProperties(m_assertionID).has_value();
}

bool SleepPreventionService::keepAssertionHeld()
{
    if (!m_isActive || m_assertionID == 0)
        return false;
    switch (m_powerAssertions.assertionHold(m_assertionID)) {
    case PowerAssertions::Hold::gone:
        return false;
    case PowerAssertions::Hold::pending:
    case PowerAssertions::Hold::whole:
        return true;
    case PowerAssertions::Hold::withoutDisplay:
        break;
    }
    // A failure has been logged where the call failed, once per outage. A part whose answer is
    // on the way is told when it comes (setOnScreenSaverChanged).
    if (m_powerAssertions.retakeDisplay(m_assertionID) == PowerAssertions::kSuccess
        && m_powerAssertions.assertionHold(m_assertionID) == PowerAssertions::Hold::whole)
        m_log.info("The display part of the assertion is held again (ID: %u)", m_assertionID);
    return true;
}

bool SleepPreventionService::isScreenSaverPreventionActive() const
{
    if (!m_isScreenSaverPreventionActive)
        return false;
    // A declaration that lasts only a while is renewed, and a failed renewal stops the
    // prevention; a lasting one holds only as long as the service that granted it.
    return !m_powerAssertions.userActivityLastsUntilReleased()
        || m_powerAssertions.assertionHold(m_screenSaverAssertionID) == PowerAssertions::Hold::whole;
}

std::optional<SleepPreventionError> SleepPreventionService::screenSaverPreventionFailure() const
{
    if (!m_isScreenSaverPreventionWanted)
        return std::nullopt;
    if (!m_isScreenSaverPreventionActive) {
        if (!m_screenSaverFailure)
            return std::nullopt;
        return SleepPreventionError::screenSaverPreventionFailed(*m_screenSaverFailure);
    }
    if (!m_powerAssertions.userActivityLastsUntilReleased())
        return std::nullopt;
    const PowerAssertions::ReturnCode code = m_powerAssertions.userActivityFailure(m_screenSaverAssertionID);
    if (code == PowerAssertions::kSuccess)
        return std::nullopt;
    return SleepPreventionError::screenSaverPreventionFailed(code);
}

bool SleepPreventionService::holdsDisplay() const
{
    return m_isActive && m_assertionID != 0 && m_currentType == AssertionType::noDisplaySleep
        && m_powerAssertions.assertionHold(m_assertionID) == PowerAssertions::Hold::whole;
}

bool SleepPreventionService::isAwaitingAnswer() const
{
    return m_isActive && m_assertionID != 0 && m_powerAssertions.assertionHold(m_assertionID) == PowerAssertions::Hold::pending;
}

void SleepPreventionService::handleAssertionAnswer(PowerAssertions::AssertionId id, PowerAssertions::ReturnCode code)
{
    // The answer to an assertion let go since is nobody's business.
    if (!m_isActive || id != m_assertionID)
        return;
    std::optional<SleepPreventionError> failure;
    if (code == PowerAssertions::kSuccess) {
        m_answerFailure.reset();
        m_log.debug("The %s assertion holds (ID: %u)", rawValue(*m_currentType), id);
    } else {
        // A session waiting for a power manager that does not answer asks again now and then: the
        // log says it once.
        if (std::exchange(m_answerFailure, code) != code)
            m_log.error("%s failed: %s", m_powerAssertions.callNames().create, m_powerAssertions.describeFailure(code));
        m_assertionID = 0;
        m_isActive = false;
        m_currentType.reset();
        failure = SleepPreventionError::assertionCreationFailed(code);
    }
    // A copy, so the handler may replace the callback or let go of this service.
    const auto onAnswered = m_onAssertionAnswered;
    if (onAnswered)
        onAnswered(failure);
}

void SleepPreventionService::start(AssertionType type)
{
    stop();
    PowerAssertions::AssertionId id = 0;
    const PowerAssertions::ReturnCode code = m_powerAssertions.createAssertion(
        assertionTypeString(type), PowerAssertions::kLevelOn, QString::fromLatin1(kAssertionName), id);
    if (code != PowerAssertions::kSuccess) {
        m_log.error("%s failed: %s", m_powerAssertions.callNames().create, m_powerAssertions.describeFailure(code));
        throw SleepPreventionError::assertionCreationFailed(code);
    }
    m_assertionID = id;
    m_isActive = true;
    m_currentType = type;
    m_log.debug("Started %s assertion (ID: %u)", rawValue(type), id);
}

void SleepPreventionService::stop()
{
    if (!m_isActive)
        return;
    release(m_assertionID, "%s failed: %s. Assertion may be leaked.");
    m_assertionID = 0;
    m_isActive = false;
    m_currentType.reset();
}

void SleepPreventionService::startScreenSaverPrevention()
{
    if (m_isScreenSaverPreventionActive)
        return;
    m_isScreenSaverPreventionWanted = true;
    const PowerAssertions::ReturnCode code = beginScreenSaverPrevention();
    if (code != PowerAssertions::kSuccess) {
        // Asked again at every pass while no screen saver answers: the log says it once.
        if (std::exchange(m_screenSaverFailure, code) != code)
            m_log.error("%s failed on initial call: %s", m_powerAssertions.callNames().declareUserActivity,
                        m_powerAssertions.describeFailure(code));
        throw SleepPreventionError::screenSaverPreventionFailed(code);
    }
}

PowerAssertions::ReturnCode SleepPreventionService::beginScreenSaverPrevention()
{
    const PowerAssertions::ReturnCode code = declareUserActivity();
    if (code != PowerAssertions::kSuccess)
        return code;
    m_screenSaverFailure.reset();
    m_isScreenSaverPreventionActive = true;
    // One that lasts until released needs no waking up.
    if (m_powerAssertions.userActivityLastsUntilReleased())
        return code;
    // A declaration holds the screen saver off for a limited time only, hence the renewals.
    m_screenSaverTimer = TimerHandle(m_scheduler, m_scheduler.scheduleRepeating(kScreenSaverRenewalInterval, [this] {
        renewScreenSaverPrevention();
    }));
    m_log.debug("Started screensaver prevention timer");
    return code;
}

void SleepPreventionService::stopScreenSaverPrevention()
{
    m_isScreenSaverPreventionWanted = false;
    m_screenSaverFailure.reset();
    if (!m_isScreenSaverPreventionActive)
        return;
    m_screenSaverTimer.reset();
    if (m_screenSaverAssertionID != 0) {
        release(m_screenSaverAssertionID, "%s (screensaver) failed: %s. Assertion may be leaked.");
        m_screenSaverAssertionID = 0;
    }
    m_isScreenSaverPreventionActive = false;
}

// A failed release is only logged: the power manager keeps the assertion or has already dropped
// it, and either way this service has nothing left to do with the id. `failureFormat` takes the
// release call's name and the failure, as this system names them.
void SleepPreventionService::release(PowerAssertions::AssertionId id, std::string_view failureFormat)
{
    const PowerAssertions::ReturnCode code = m_powerAssertions.releaseAssertion(id);
    if (code != PowerAssertions::kSuccess)
        m_log.error(failureFormat, m_powerAssertions.callNames().release, m_powerAssertions.describeFailure(code));
}

PowerAssertions::ReturnCode SleepPreventionService::declareUserActivity()
{
    if (m_screenSaverAssertionID != 0) {
        release(m_screenSaverAssertionID, "%s (screensaver tick) failed: %s");
        m_screenSaverAssertionID = 0;
    }
    PowerAssertions::AssertionId id = 0;
    const PowerAssertions::ReturnCode code =
        m_powerAssertions.declareUserActivity(QString::fromLatin1(kScreenSaverActivityName), kLocalUserActivity, id);
    if (code == PowerAssertions::kSuccess)
        m_screenSaverAssertionID = id;
    return code;
}

void SleepPreventionService::renewScreenSaverPrevention()
{
    if (!m_isScreenSaverPreventionActive)
        return;
    const PowerAssertions::ReturnCode code = declareUserActivity();
    if (code == PowerAssertions::kSuccess)
        return;
    m_log.error("%s failed during refresh: %s", m_powerAssertions.callNames().declareUserActivity, m_powerAssertions.describeFailure(code));
    stopScreenSaverPrevention();
    // A copy, so the handler may replace the callback or let go of this service.
    const std::function<void()> onFailed = m_onScreenSaverPreventionFailed;
    if (onFailed)
        onFailed();
}

void SleepPreventionService::restoreLapsedScreenSaverPrevention()
{
    if (m_isScreenSaverPreventionWanted && !m_isScreenSaverPreventionActive) {
        // Asked for while no display service answered.
        const PowerAssertions::ReturnCode code = beginScreenSaverPrevention();
        if (code == PowerAssertions::kSuccess)
            m_log.info("The screensaver prevention holds now (ID: %u)", m_screenSaverAssertionID);
        else
            m_log.error("%s failed after the display service appeared: %s", m_powerAssertions.callNames().declareUserActivity,
                        m_powerAssertions.describeFailure(code));
        return;
    }
    if (!m_isScreenSaverPreventionActive || !m_powerAssertions.userActivityLastsUntilReleased()
        || m_powerAssertions.assertionHold(m_screenSaverAssertionID) != PowerAssertions::Hold::gone)
        return;
    const PowerAssertions::ReturnCode code = declareUserActivity();
    if (code == PowerAssertions::kSuccess)
        m_log.info("The screensaver prevention holds again (ID: %u)", m_screenSaverAssertionID);
    else
        m_log.error("%s failed after the display service appeared: %s", m_powerAssertions.callNames().declareUserActivity,
                    m_powerAssertions.describeFailure(code));
}

} // namespace quelvar
