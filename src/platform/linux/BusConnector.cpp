/*
 * Opens both shared bus connections on a worker thread, which wait() or else the destructor joins,
 * once.
 */
#include "platform/linux/BusConnector.h"

#include <QDBusConnection>

namespace quelvar {

BusConnector::BusConnector()
    : m_thread([] {
        QDBusConnection::systemBus();
        QDBusConnection::sessionBus();
    })
{
}

BusConnector::~BusConnector()
{
    wait();
}

void BusConnector::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace quelvar
