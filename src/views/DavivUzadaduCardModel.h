#pragma once

#include "views/AppStateLink.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

class AppState;

// The sleep-control card: whether the privileged component is in place, installing it, and how the
// last installation of this run ended. The installed state is the service's last probe, read anew
// whenever the state object announces a change (an installation's end among them).
class DavivUzadaduCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool installed READ installed NOTIFY changed)
    Q_PROPERTY(bool installing READ installing NOTIFY changed)
    // Empty before the first installation and while one runs.
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)
    Q_PROPERTY(bool resultIsSuccess READ resultIsSuccess NOTIFY changed)

public:
    explicit DavivUzadaduCardModel(QObject* parent = nullptr);

    QObject* state() const;
    void setState(QObject* state);

    bool installed() const;
    bool installing() const;
    QString resultText() const;
    bool resultIsSuccess() const;
    // Starts an installation; ignored while one runs.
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
