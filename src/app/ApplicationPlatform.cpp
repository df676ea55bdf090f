#include "app/ApplicationPlatform.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace quelvar {

ApplicationPlatform::ApplicationPlatform()
    : m_scheduler(Clock::system())
    , m_powerAssertions(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), QCoreApplication::applicationName())
{
    m_platform.clock = &Clock::system();
    m_platform.scheduler = &m_scheduler;
    m_platform.identity = &m_identity;
    m_platform.powerAssertions = &m_powerAssertions;
    m_platform.processes = &m_processes;
    m_platform.processExits = &m_processExits;
    m_platform.runningApplications = &m_runningApplications;
}

} // namespace quelvar
