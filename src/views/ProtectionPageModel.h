#pragma once

#include "views/AppStateLink.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

class AppState;
class ApplicationActivation;
struct BatteryZone;

// The Protection page: the thermal kill switch, the battery levels at which the program steps in
// (drawn from the settings, the running session's limit and the emergency's consent), and the
// battery emergency with its consent prompt. The force-sleep level is only shown here; the
// terminate switch stores 3 % or 0 %. The consent is read again when the page appears and whenever
// the program becomes the active application, so a permission granted meanwhile in the system's
// settings shows at once.
class ProtectionPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    // The program's activation notices (an ApplicationActivation); may stay unset.
    Q_PROPERTY(QObject* activation READ activation WRITE setActivation NOTIFY activationChanged)

    Q_PROPERTY(bool thermalKillSwitch READ thermalKillSwitch WRITE setThermalKillSwitch NOTIFY changed)
    // Whether this system reports the computer's heat; the note says what the switch does here.
    Q_PROPERTY(bool thermalReported READ thermalReported NOTIFY changed)
    Q_PROPERTY(QString thermalNote READ thermalNote NOTIFY changed)
    Q_PROPERTY(bool hasBattery READ hasBattery NOTIFY changed)
    // In the form BatteryLevelsStrip takes.
    Q_PROPERTY(QVariantList zones READ zoneList NOTIFY changed)
    Q_PROPERTY(bool emergencyEnabled READ emergencyEnabled WRITE setEmergencyEnabled NOTIFY changed)
    Q_PROPERTY(bool consentPromptShown READ consentPromptShown NOTIFY changed)
    Q_PROPERTY(QString consentNote READ consentNote NOTIFY changed)
    Q_PROPERTY(QString consentButton READ consentButton NOTIFY changed)
    Q_PROPERTY(bool terminateBlockers READ terminateBlockers WRITE setTerminateBlockers NOTIFY changed)
    Q_PROPERTY(QString terminateTitle READ terminateTitle NOTIFY changed)
    Q_PROPERTY(bool alarmEnabled READ alarmEnabled WRITE setAlarmEnabled NOTIFY changed)
    Q_PROPERTY(QString emergencyNote READ emergencyNote NOTIFY changed)

public:
    explicit ProtectionPageModel(QObject* parent = nullptr);

    QObject* state() const;
    void setState(QObject* state);
    QObject* activation() const;
    void setActivation(QObject* activation);

    bool thermalKillSwitch() const;
    void setThermalKillSwitch(bool on);
    bool thermalReported() const;
    QString thermalNote() const;
    bool hasBattery() const;
    // The bands of the strip: the limit in force (the running session's, else the defaults'), and
    // the force-sleep level while the emergency may act on it (on, consented, above 0).
    QList<BatteryZone> zones() const;
    QVariantList zoneList() const;
    bool emergencyEnabled() const;
    void setEmergencyEnabled(bool on);
    // Needed while the consent is not granted.
    bool consentPromptShown() const;
    QString consentNote() const;
    QString consentButton() const;
    // Asks for the consent, or opens the system's settings where it was refused.
    Q_INVOKABLE void resolveConsent();
    bool terminateBlockers() const;
    void setTerminateBlockers(bool on);
    QString terminateTitle() const;
    bool alarmEnabled() const;
    void setAlarmEnabled(bool on);
    QString emergencyNote() const;

    // The page came on screen.
    Q_INVOKABLE void appeared();

Q_SIGNALS:
    void stateChanged();
    void activationChanged();
    void changed();

private Q_SLOTS:
    void refresh() { Q_EMIT changed(); }
    void refreshConsent();

private:
    // Whether a refused consent can be changed on a settings page the desktop opens; where it
    // cannot, the note says who refused and no button offers to go there.
    bool canOpenConsentSettings() const;
    // The force-sleep level as the page shows it, within 0…20.
    qint64 shownForceSleepPercent() const;

    AppStateLink m_state;
    QPointer<ApplicationActivation> m_activation;
    QMetaObject::Connection m_activationConnection;
};

} // namespace quelvar
