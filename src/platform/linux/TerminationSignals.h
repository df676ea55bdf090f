#pragma once

#include <QObject>

#include <memory>

namespace quelvar {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that a request to end
// the process takes the normal termination path and power state is put back in order.
//
// The handlers are installed when it is made, which may be before the application object exists,
// so that a request in the first moments of the program is not lost: it waits until
// `startDelivering()` is called with an event loop to deliver on. One instance may be active at a
// time; a second one logs an error and installs nothing. Destroying the active instance puts back
// the handlers that were there before it.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Whether the handlers are installed: false when another instance is active or the handlers'
    // pipe could not be made (both logged), and the signals keep their previous handling.
    bool isActive() const;

    // Delivers `terminationRequested` on this thread's event loop from now on, the requests that
    // arrived since the handlers were installed first. Needs the application object. Does
    // nothing when inactive or already delivering.
    void startDelivering();

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quelvar
