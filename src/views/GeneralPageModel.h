#pragma once

#include "views/StateObservation.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// The General page's settings, bound both ways: the interface language, the menu-bar icon and the
// two texts beside it. Reads the state live; every write goes straight to the state's setter, which
// stores it and applies it (there is nothing to apply or cancel). Languages and styles travel as
// their raw values.
class GeneralPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY valuesChanged)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
    Q_PROPERTY(QString menuBarIconStyle READ menuBarIconStyle WRITE setMenuBarIconStyle NOTIFY valuesChanged)
    Q_PROPERTY(bool showRemainingTime READ showRemainingTime WRITE setShowRemainingTime NOTIFY valuesChanged)
    Q_PROPERTY(bool showBatteryEstimate READ showBatteryEstimate WRITE setShowBatteryEstimate NOTIFY valuesChanged)
    // The battery estimate is offered only where there is a battery to estimate; the stored choice
    // is kept either way.
    Q_PROPERTY(bool hasBattery READ hasBattery NOTIFY valuesChanged)

public:
    explicit GeneralPageModel(QObject* parent = nullptr);

    QObject* state() const { return m_state.state(); }
    void setState(QObject* state);

    QString language() const;
    // An unknown raw value is logged and changes nothing.
    void setLanguage(const QString& language);
    // The language pop-up's entries in case order, {value, text}: following the system in the
    // current language, then each language named in itself.
    static QVariantList languages();
    QString menuBarIconStyle() const;
    void setMenuBarIconStyle(const QString& style);
    bool showRemainingTime() const;
    void setShowRemainingTime(bool show);
    bool showBatteryEstimate() const;
    void setShowBatteryEstimate(bool show);
    bool hasBattery() const;

Q_SIGNALS:
    void stateChanged();
    void valuesChanged();

private Q_SLOTS:
    void refresh() { Q_EMIT valuesChanged(); }

private:
    StateObservation m_state;
};

} // namespace quelvar
