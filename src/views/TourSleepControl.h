#pragma once

#include "views/StateObservation.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quelvar {

// What the closed-lid step shows of the privileged sleep control: whether it is installed, whether
// an installation is running, and the button that starts one. The running flag is the state's
// published "isDavivUzadaduInstallInProgress"; whether the control is installed is not published,
// so it is asked again whenever the state announces a change (an installation's end among them).
// The window gives it the two ways to the service.
class TourSleepControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the tour window")
    Q_PROPERTY(bool isInstalled READ isInstalled NOTIFY changed)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY changed)

public:
    struct Access {
        std::function<bool()> isInstalled;
        // Starts an installation; the state ignores it while one runs.
        std::function<void()> install;
    };

    TourSleepControl(QObject* state, Access access, QObject* parent = nullptr);

    bool isInstalled() const;
    bool isInstalling() const;
    // Does nothing while installed or installing.
    Q_INVOKABLE void install();

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void refresh() { Q_EMIT changed(); }

private:
    StateObservation m_state;
    Access m_access;
};

} // namespace quelvar
