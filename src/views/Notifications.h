#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quelvar {

// The in-process notification centre for the views: `Notifications.post("com.mirtel.showSettings",
// {tab: "battery"})` posts on NotificationCenter::shared(), synchronously, as C++ code would.
class Notifications : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Notifications(QObject* parent = nullptr) : QObject(parent) {}
    static Notifications* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    Q_INVOKABLE void post(const QString& name, const QVariantMap& userInfo = {});
};

} // namespace quelvar
