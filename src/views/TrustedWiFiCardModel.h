#pragma once

#include "views/AppStateLink.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

class AppState;
class TrustedWiFiStatus;

// The trusted Wi-Fi card: the master switch, what the current network is and whether it is
// trusted, the prompt for location access where reading the network's name needs it, the trusted
// networks with removal after a question, trusting the current network or one typed by hand, and
// the depth and Low Power Mode of trusted-network sessions. Settings go straight to the state
// object; the typed name, its error and the network awaiting removal are the card's own until the
// sheet or the question closes.
class TrustedWiFiCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)

    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY changed)
    // "success", "secondary" or "warning".
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool permissionNeeded READ permissionNeeded NOTIFY changed)
    Q_PROPERTY(QString permissionButtonTitle READ permissionButtonTitle NOTIFY changed)
    // [{id, ssid, tag}] in the order of adding; the tag marks the network connected now.
    Q_PROPERTY(QVariantList networks READ networks NOTIFY changed)
    Q_PROPERTY(bool canAddCurrent READ canAddCurrent NOTIFY changed)
    Q_PROPERTY(QString addCurrentHelp READ addCurrentHelp NOTIFY changed)
    Q_PROPERTY(QString assertionType READ assertionType WRITE setAssertionType NOTIFY changed)
    Q_PROPERTY(bool lowPowerMode READ lowPowerMode WRITE setLowPowerMode NOTIFY changed)
    // Low Power Mode at a closed lid is a lid setting: offered only where the profiles offer it.
    Q_PROPERTY(bool offersLowPowerMode READ offersLowPowerMode NOTIFY changed)

    Q_PROPERTY(bool manualSheetShown READ manualSheetShown NOTIFY manualChanged)
    // Editing the text clears the error.
    Q_PROPERTY(QString manualInput READ manualInput WRITE setManualInput NOTIFY manualChanged)
    Q_PROPERTY(QString manualError READ manualError NOTIFY manualChanged)
    Q_PROPERTY(bool canSubmitManual READ canSubmitManual NOTIFY manualChanged)

    Q_PROPERTY(bool removalPending READ removalPending NOTIFY removalChanged)
    Q_PROPERTY(QString removalMessage READ removalMessage NOTIFY removalChanged)

public:
    explicit TrustedWiFiCardModel(QObject* parent = nullptr);

    QObject* state() const;
    void setState(QObject* state);

    // The name under which the desktop's settings list this program, for sentences that send the
    // user there.
    static QString systemListedName();
    // The symbol, tone and sentence of a status.
    static QString symbol(const TrustedWiFiStatus& status);
    static QString tone(const TrustedWiFiStatus& status);
    static QString text(const TrustedWiFiStatus& status);

    bool enabled() const;
    void setEnabled(bool on);
    QString statusSymbol() const;
    QString statusTone() const;
    QString statusText() const;
    bool permissionNeeded() const;
    QString permissionButtonTitle() const;
    QVariantList networks() const;
    // On a network whose name is known and not trusted yet.
    bool canAddCurrent() const;
    // Disabled, the button says why: the status sentence.
    QString addCurrentHelp() const;
    QString assertionType() const;
    void setAssertionType(const QString& type);
    bool lowPowerMode() const;
    void setLowPowerMode(bool on);
    bool offersLowPowerMode() const;

    // The card came on screen: with the switch on, the Wi-Fi is read again.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void requestPermission();
    Q_INVOKABLE void addCurrent();

    bool manualSheetShown() const { return m_manualSheetShown; }
    const QString& manualInput() const { return m_manualInput; }
    void setManualInput(const QString& text);
    const QString& manualError() const { return m_manualError; }
    bool canSubmitManual() const { return !m_manualInput.trimmed().isEmpty(); }
    // Opens the sheet empty, without an error.
    Q_INVOKABLE void openManualSheet();
    // Trusts the typed name, trimmed; a name already trusted keeps the sheet open with the error.
    Q_INVOKABLE void submitManual();
    Q_INVOKABLE void cancelManual();

    bool removalPending() const { return !m_pendingRemoval.isNull(); }
    QString removalMessage() const;
    // Asks before removing the network of `id`; only the question's Delete removes it.
    Q_INVOKABLE void askRemove(const QString& id);
    Q_INVOKABLE void confirmRemove();
    Q_INVOKABLE void cancelRemove();

Q_SIGNALS:
    void stateChanged();
    void changed();
    void manualChanged();
    void removalChanged();

private Q_SLOTS:
    void refreshed() { Q_EMIT changed(); }

private:
    TrustedWiFiStatus status() const;

    AppStateLink m_state;
    bool m_manualSheetShown = false;
    QString m_manualInput;
    QString m_manualError;
    QUuid m_pendingRemoval;
    QString m_pendingRemovalSSID;
};

} // namespace quelvar
