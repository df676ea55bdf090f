#pragma once

#include "views/StateObservation.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quelvar {

// What the closed-lid step shows of the privileged sleep control: whether it is installed, whether
// an installation is running, and the button that starts one. The running flag is the state's
// published "isDavivUzadaduInstallInProgress"; whether the control is installed is not published,
// so it is asked again whenever the state announces a change (an installation's end among them).
// Where the system lets the session keep a closed laptop awake itself there is nothing to install:
// no installation is offered and the step says whether the control is ready. The window gives it
// the ways to the service.
class TourSleepControl : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the tour window")
    Q_PROPERTY(bool isInstalled READ isInstalled NOTIFY changed)
    Q_PROPERTY(bool isInstalling READ isInstalling NOTIFY changed)
    // An installation can be started here: one is needed and not in place yet.
    Q_PROPERTY(bool offersInstall READ offersInstall NOTIFY changed)
    // The short state beside the title, and what the control is, in the language of the moment.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString explainerText READ explainerText NOTIFY changed)
    // The caption of the closed-lid keep-awake switch: what that switch relies on here.
    Q_PROPERTY(QString keepAwakeCaption READ keepAwakeCaption NOTIFY changed)

public:
    struct Access {
        std::function<bool()> isInstalled;
        // Starts an installation; the state ignores it while one runs.
        std::function<void()> install;
        // Whether the control has to be installed at all; absent: it has.
        std::function<bool()> needsInstallation = {};
    };

    TourSleepControl(QObject* state, Access access, QObject* parent = nullptr);

    bool isInstalled() const;
    bool isInstalling() const;
    bool needsInstallation() const;
    bool offersInstall() const;
    QString statusText() const;
    QString explainerText() const;
    QString keepAwakeCaption() const;
    // Does nothing unless an installation is offered and none runs.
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
