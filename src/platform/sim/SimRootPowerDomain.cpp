/*
 * Answers power properties from a hash filled with defaults, and passes lid changes on as interest
 * messages once a registration has succeeded. Property requests go straight to the base class or,
 * while answers are held, wait as closures until releaseAnswers runs them.
 */
#include "platform/sim/SimRootPowerDomain.h"

#include <utility>

namespace quelvar {

SimRootPowerDomain::SimRootPowerDomain(QObject* parent)
    : RootPowerDomain(parent)
{
    m_properties.insert(QString::fromLatin1(kClamshellStateKey), false);
    m_properties.insert(QString::fromLatin1(kClamshellCausesSleepKey), true);
    m_properties.insert(QString::fromLatin1(kSleepDisabledKey), false);
}

std::optional<QVariant> SimRootPowerDomain::property(const QString& key)
{
    if (!m_present)
        return std::nullopt;
    const auto it = m_properties.constFind(key);
    if (it == m_properties.cend())
        return std::nullopt;
    return *it;
}

qint32 SimRootPowerDomain::addInterestNotification()
{
    if (m_interestResult == 0)
        m_registered = true;
    return m_interestResult;
}

void SimRootPowerDomain::setLidClosed(bool closed)
{
    // Set first, so a receiver that reads the lid state on the message finds the new value.
    setProperty(QString::fromLatin1(kClamshellStateKey), closed);
    sendInterestMessage();
}

void SimRootPowerDomain::sendInterestMessage()
{
    if (m_registered)
        Q_EMIT interestMessage();
}

void SimRootPowerDomain::requestProperty(const QString& key, std::function<void(std::optional<QVariant>)> done)
{
    if (!m_answersHeld) {
        RootPowerDomain::requestProperty(key, std::move(done));
        return;
    }
    // The qualified call bypasses this override, so a released answer is not held again.
    m_heldAnswers.append([this, key, done = std::move(done)] { RootPowerDomain::requestProperty(key, done); });
}

void SimRootPowerDomain::releaseAnswers()
{
    // The list is emptied first, so a request held from inside an answer waits for the next
    // release.
    for (const auto& answer : std::exchange(m_heldAnswers, {}))
        answer();
}

} // namespace quelvar
