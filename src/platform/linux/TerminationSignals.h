#pragma once

#include <QObject>

#include <memory>

namespace quelvar {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that a request to end
// the process takes the normal termination path and power state is put back in order. Only one
// instance may exist; the handlers are restored to the defaults when it is destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quelvar
