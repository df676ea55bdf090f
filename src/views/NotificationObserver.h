#pragma once

#include "foundation/NotificationCenter.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// Hears one notification name on NotificationCenter::shared() while it lives:
// `NotificationObserver { name: "com.mirtel.languageChanged"; onPosted: (userInfo) => … }`.
class NotificationObserver : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

public:
    explicit NotificationObserver(QObject* parent = nullptr) : QObject(parent) {}

    const QString& name() const { return m_name; }
    void setName(const QString& name);

Q_SIGNALS:
    void nameChanged();
    void posted(const QVariantMap& userInfo);

private:
    QString m_name;
    NotificationObservation m_observation;
};

} // namespace quelvar
