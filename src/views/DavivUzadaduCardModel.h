#pragma once

#include "views/AppStateLink.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

class AppState;

// The sleep-control card: whether the privileged component is in place, installing it, and how the
// last installation of this run ended. The installed state is the service's last probe, read anew
// whenever the state object announces a change (an installation's end among them). Where the
// system lets the session keep a closed laptop awake itself, nothing is installed: the card offers
// no installation and says whether the control is ready. A machine without a lid has no use for
// it: the card says so and raises no warning, as nothing is lost there.
class DavivUzadaduCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool installed READ installed NOTIFY changed)
    // An installation can be started from the card: one is needed and not in place yet.
    Q_PROPERTY(bool offersInstall READ offersInstall NOTIFY changed)
    Q_PROPERTY(bool installing READ installing NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString explainerText READ explainerText NOTIFY changed)
    // The warning while the control cannot be used; empty while it can.
    Q_PROPERTY(QString noteText READ noteText NOTIFY changed)
    // Empty before the first installation and while one runs.
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    Q_PROPERTY(bool resultIsSuccess READ resultIsSuccess NOTIFY changed)

public:
    explicit DavivUzadaduCardModel(QObject* parent = nullptr);

    QObject* state() const;
    void setState(QObject* state);

    bool installed() const;
    bool needsInstallation() const;
    // Whether the machine has a lid to keep awake behind, as the profiles judge it.
    bool hasLid() const;
    bool offersInstall() const;
    bool installing() const;
    QString statusText() const;
    QString explainerText() const;
    QString noteText() const;
    QString resultText() const;
    bool resultIsSuccess() const;
    // Starts an installation; ignored while one runs and where none is offered.
    Q_INVOKABLE void install();

Q_SIGNALS:
    void stateChanged();
    void changed();

private Q_SLOTS:
    void refresh() { Q_EMIT changed(); }

private:
    AppStateLink m_state;
};

} // namespace quelvar
