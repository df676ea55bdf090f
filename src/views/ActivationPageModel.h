#pragma once

#include "views/AppStateLink.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

class AppState;
class Clock;

// The Activation page's settings, bound both ways: external displays and mirroring, the watched
// applications, the coding agents and ongoing work (the trusted networks have their own card).
// Every write goes straight to the state object's setter, which stores and applies it.
class ActivationPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)

    Q_PROPERTY(bool externalDisplay READ externalDisplay WRITE setExternalDisplay NOTIFY changed)
    Q_PROPERTY(bool mirroring READ mirroring WRITE setMirroring NOTIFY changed)
    // Whether this system reports mirrored screens; the note says what the switch does here.
    Q_PROPERTY(bool mirroringReported READ mirroringReported NOTIFY changed)
    Q_PROPERTY(QString mirroringNote READ mirroringNote NOTIFY changed)

    Q_PROPERTY(bool processTriggerEnabled READ processTriggerEnabled WRITE setProcessTriggerEnabled NOTIFY changed)
    Q_PROPERTY(bool processTriggerActive READ processTriggerActive NOTIFY changed)
    // Whether this system keeps a list of running applications to add and watch. Where it does
    // not, the note says so (empty otherwise); the stored list stays as it is.
    Q_PROPERTY(bool runningAppsReported READ runningAppsReported NOTIFY changed)
    Q_PROPERTY(QString runningAppsNote READ runningAppsNote NOTIFY changed)
    // [{id, bundleID, name}] in stored order.
    Q_PROPERTY(QVariantList watchedApps READ watchedApps NOTIFY changed)
    // [{bundleID, name}]: the running applications not watched yet, in the order the system lists
    // them.
    Q_PROPERTY(QVariantList addableApps READ addableApps NOTIFY changed)
    // The depth's raw value.
    Q_PROPERTY(QString processAssertionType READ processAssertionType WRITE setProcessAssertionType NOTIFY changed)

    Q_PROPERTY(bool agentTriggerEnabled READ agentTriggerEnabled WRITE setAgentTriggerEnabled NOTIFY changed)
    Q_PROPERTY(QStringList recognisedAgents READ recognisedAgents CONSTANT)
    Q_PROPERTY(QStringList customAgentNames READ customAgentNames NOTIFY changed)

    Q_PROPERTY(bool workTriggerEnabled READ workTriggerEnabled WRITE setWorkTriggerEnabled NOTIFY changed)
    Q_PROPERTY(bool workAssertions READ workAssertions WRITE setWorkAssertions NOTIFY changed)
    Q_PROPERTY(bool workCPU READ workCPU WRITE setWorkCPU NOTIFY changed)
    Q_PROPERTY(bool workUpload READ workUpload WRITE setWorkUpload NOTIFY changed)
    Q_PROPERTY(int graceMinutes READ graceMinutes WRITE setGraceMinutes NOTIFY changed)
    Q_PROPERTY(QString graceText READ graceText NOTIFY changed)

public:
    static constexpr int kMaxGraceMinutes = 60;

    explicit ActivationPageModel(QObject* parent = nullptr);

    QObject* state() const;
    void setState(QObject* state);
    // Dates the watched applications are added on; the system clock unless a test sets another.
    void setClock(Clock& clock) { m_clock = &clock; }

    bool externalDisplay() const;
    void setExternalDisplay(bool on);
    bool mirroring() const;
    void setMirroring(bool on);
    bool mirroringReported() const;
    QString mirroringNote() const;

    bool processTriggerEnabled() const;
    void setProcessTriggerEnabled(bool on);
    bool processTriggerActive() const;
    bool runningAppsReported() const;
    QString runningAppsNote() const;
    QVariantList watchedApps() const;
    QVariantList addableApps() const;
    QString processAssertionType() const;
    // An unknown depth is logged and changes nothing.
    void setProcessAssertionType(const QString& type);
    // Watches the running application of `bundleID`; one not running (any more) is logged.
    Q_INVOKABLE void addWatchedApp(const QString& bundleID);
    // Removes the entry of `id` only: two entries of one application are two entries.
    Q_INVOKABLE void removeWatchedApp(const QString& id);

    bool agentTriggerEnabled() const;
    void setAgentTriggerEnabled(bool on);
    static QStringList recognisedAgents();
    QStringList customAgentNames() const;
    // `text` without the spaces and tabs at its ends. Line breaks stay: a name pasted with one
    // keeps it.
    Q_INVOKABLE static QString trimmedAgentName(const QString& text);
    // Adds the trimmed name unless it is there already (case counts). False when the name is blank:
    // nothing happens and the field keeps its text; true when the field is to be cleared.
    Q_INVOKABLE bool addCustomAgent(const QString& text);
    Q_INVOKABLE void removeCustomAgent(const QString& name);

    bool workTriggerEnabled() const;
    void setWorkTriggerEnabled(bool on);
    bool workAssertions() const;
    void setWorkAssertions(bool on);
    bool workCPU() const;
    void setWorkCPU(bool on);
    bool workUpload() const;
    void setWorkUpload(bool on);
    int graceMinutes() const;
    // Kept within 0…60.
    void setGraceMinutes(int minutes);
    QString graceText() const;

Q_SIGNALS:
    void stateChanged();
    void changed();

private Q_SLOTS:
    void refresh() { Q_EMIT changed(); }

private:
    AppStateLink m_state;
    Clock* m_clock;
};

} // namespace quelvar
