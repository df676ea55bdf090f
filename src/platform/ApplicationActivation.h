#pragma once

#include <QObject>

namespace quelvar {

// The application's place among the desktop's applications: bringing it to the front, and the
// notice that it became the active application. Main thread only.
class ApplicationActivation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Brings the application to the front, even while another application is active.
    virtual void activateIgnoringOtherApps() = 0;

Q_SIGNALS:
    void didBecomeActive();
};

} // namespace quelvar
