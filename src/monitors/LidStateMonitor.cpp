#include "monitors/LidStateMonitor.h"

#include "monitors/IOPMRootDomain.h"
#include "platform/RootPowerDomain.h"

#include <QPointer>

#include <utility>

namespace quelvar {

namespace {

const QString clamshellState = QString::fromLatin1(RootPowerDomain::kClamshellStateKey);

} // namespace

LidStateMonitor::LidStateMonitor(RootPowerDomain& rootDomain)
    : m_rootDomain(rootDomain)
{
    readLid();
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
    m_notifier = QObject::connect(&m_rootDomain, &RootPowerDomain::interestMessage, [this] { readLid(); });
    const qint32 result = m_rootDomain.addInterestNotification();
    if (result != 0) {
        QObject::disconnect(m_notifier);
        m_notifier = {};
        m_log.error("%s failed: %d", terms.interestNotification, result);
    }
}

// Messages come for any change of the root domain, often several for one lid movement: while one
// reading is on its way, they ask for one more after it, which sees all of them.
void LidStateMonitor::readLid()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    const QPointer<QObject> alive(&m_lifetime);
    IOPMRootDomain::requestBoolProperty(m_rootDomain, clamshellState, [this, alive](std::optional<bool> closed) {
        if (alive)
            handleReading(closed);
    });
}

// Only a change of the lid state is reported; the first reading only when it is not what the
// monitor started from.
void LidStateMonitor::handleReading(std::optional<bool> closed)
{
    m_reading = false;
    if (std::exchange(m_readAgain, false))
        readLid();
    if (!closed) {
        // A missing root domain has its own line when monitoring starts.
        if (!m_isKnown && !m_unknownLogged && m_rootDomain.isPresent()) {
            m_unknownLogged = true;
            m_log.error("Lid state unknown: %{public}s did not tell — counting it as open", m_rootDomain.terms().service);
        }
        return;
    }
    const bool first = !std::exchange(m_isKnown, true);
    if (*closed == m_isClosed)
        return;
    m_isClosed = *closed;
    if (first) {
        // Where the monitor starts from; a first reading that comes before anyone listens is not
        // told at all.
        if (m_onFirstReading) {
            m_log.info("Lid found %{public}s", m_isClosed ? "CLOSED" : "OPEN");
            m_onFirstReading(m_isClosed);
            return;
        }
        if (!m_onChanged)
            return;
    }
    m_log.info("Lid %{public}s", m_isClosed ? "CLOSED" : "OPENED");
    if (m_onChanged)
        m_onChanged(m_isClosed);
}

} // namespace quelvar
