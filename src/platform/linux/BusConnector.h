#pragma once

#include <thread>

namespace quelvar {

// Connects the program to the system and the session bus on a thread of its own, so that the
// handshakes (a socket, authentication, Hello) happen while the main thread sets up the display
// connection. Made before the application object and waited for before the first use of either
// bus; what it sets up are Qt's shared default connections, which every later use of
// QDBusConnection::systemBus() and sessionBus() gets. A bus that cannot be reached is what it
// would be without it: the first user finds it unconnected.
class BusConnector {
public:
    BusConnector();
    ~BusConnector();
    BusConnector(const BusConnector&) = delete;
    BusConnector& operator=(const BusConnector&) = delete;

    // Waits until both handshakes are over. Called once, before either bus is used.
    void wait();

private:
    std::thread m_thread;
};

} // namespace quelvar
