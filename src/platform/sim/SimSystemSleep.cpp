/*
 * Scripts consent, launches and sleep requests behind one mutex, so the thread that sets an
 * outcome may differ from the one that asks. Calls are counted under the same lock that reads or
 * changes the state.
 */
#include "platform/sim/SimSystemSleep.h"

namespace quelvar {

qint32 SimSystemSleep::consentStatus(bool)
{
    std::lock_guard lock(m_mutex);
    // The argument is ignored: asking the user makes no difference to the status returned.
    ++m_consentReads;
    return m_status;
}

void SimSystemSleep::launch()
{
    std::lock_guard lock(m_mutex);
    ++m_launches;
    // The scripted status stays in place, so each later launch applies it again, over any status
    // set in between.
    if (m_statusAfterLaunch)
        m_status = *m_statusAfterLaunch;
}

bool SimSystemSleep::requestSleep(QString& failure)
{
    std::lock_guard lock(m_mutex);
    // Refused requests count too; `failure` is written only on refusal.
    ++m_sleepRequests;
    if (m_sleepFailure) {
        failure = *m_sleepFailure;
        return false;
    }
    return true;
}

void SimSystemSleep::setConsentStatus(qint32 status)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
}

void SimSystemSleep::setStatusAfterLaunch(std::optional<qint32> status)
{
    std::lock_guard lock(m_mutex);
    m_statusAfterLaunch = status;
}

void SimSystemSleep::setSleepFails(std::optional<QString> failure)
{
    std::lock_guard lock(m_mutex);
    m_sleepFailure = std::move(failure);
}

int SimSystemSleep::consentReads() const
{
    std::lock_guard lock(m_mutex);
    return m_consentReads;
}

int SimSystemSleep::launches() const
{
    std::lock_guard lock(m_mutex);
    return m_launches;
}

int SimSystemSleep::sleepRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_sleepRequests;
}

} // namespace quelvar
