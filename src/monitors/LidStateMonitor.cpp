#include "monitors/LidStateMonitor.h"

#include "monitors/IOPMRootDomain.h"
#include "platform/RootPowerDomain.h"

namespace quelvar {

namespace {

const QString clamshellState = QString::fromLatin1(RootPowerDomain::kClamshellStateKey);

} // namespace

LidStateMonitor::LidStateMonitor(RootPowerDomain& rootDomain)
    : m_rootDomain(rootDomain)
{
    if (const std::optional<bool> closed = IOPMRootDomain::boolProperty(m_rootDomain, clamshellState))
        m_isClosed = *closed;
    startMonitoring();
}

LidStateMonitor::~LidStateMonitor()
{
    QObject::disconnect(m_notifier);
}

void LidStateMonitor::startMonitoring()
{
    const RootPowerDomain::Terms terms = m_rootDomain.terms();
    if (!m_rootDomain.createNotificationPort()) {
        m_log.error("%s failed", terms.notificationPort);
        return;
    }
    if (!m_rootDomain.isPresent()) {
        m_log.error("%s not found — lid monitoring disabled", terms.service);
        return;
    }
    // Connected before registering, so that a message sent as the registration completes is not lost.
    m_notifier = QObject::connect(&m_rootDomain, &RootPowerDomain::interestMessage, [this] { handleInterestMessage(); });
    const qint32 result = m_rootDomain.addInterestNotification();
    if (result != 0) {
        QObject::disconnect(m_notifier);
        m_notifier = {};
        m_log.error("%s failed: %d", terms.interestNotification, result);
    }
}

// Messages come for any change of the root domain, often several for one lid movement; only a
// change of the lid state is reported.
void LidStateMonitor::handleInterestMessage()
{
    const std::optional<bool> closed = IOPMRootDomain::boolProperty(m_rootDomain, clamshellState);
    if (!closed || *closed == m_isClosed)
        return;
    m_isClosed = *closed;
    m_log.info("Lid %{public}s", m_isClosed ? "CLOSED" : "OPENED");
    if (m_onChanged)
        m_onChanged(m_isClosed);
}

} // namespace quelvar
