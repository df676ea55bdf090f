#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quelvar {

// Which features the settings window marks as new: `SettingsFeatures.isNew("menuBarIcon")` is true
// while the running version is in the release series that introduced the feature (see
// WelcomeTour::isNewInSettings). Pages pass it as the `isNew` of the feature's row.
class SettingsFeatures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SettingsFeatures(QObject* parent = nullptr) : QObject(parent) {}
    static SettingsFeatures* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // `feature` is a feature's raw value ("agentTrigger", "menuBarIcon"); any other name is logged
    // and reads as not new.
    Q_INVOKABLE bool isNew(const QString& feature) const;
};

} // namespace quelvar
