#pragma once

#include "views/StateObservation.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// One published setting of the state object, by name, bound both ways: `value` reads it live and
// a write goes straight to the state's setter, which stores it and applies its effects. For the
// plain switches and numbers of a page, so that a page holds no copy of a setting:
// `StateSetting { id: limit; state: appState; name: "batteryLimitPercent" }`.
class StateSetting : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit StateSetting(QObject* parent = nullptr);

    QObject* state() const { return m_state.state(); }
    void setState(QObject* state);
    const QString& name() const { return m_name; }
    void setName(const QString& name);

    // Invalid without a state or a property of that name.
    QVariant value() const;
    // A value the property cannot take is logged and changes nothing.
    void setValue(const QVariant& value);

Q_SIGNALS:
    void stateChanged();
    void nameChanged();
    void valueChanged();

private Q_SLOTS:
    void refresh();

private:
    void follow(QObject* state);

    StateObservation m_state;
    QString m_name;
    QVariant m_shown;
};

} // namespace quelvar
