#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelvar {

// The coding agents the program recognises, for captions that name them: the catalogue's display
// names in catalogue order, joined by ", ". Names the user added are not among them.
class KnownAgents : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString names READ names CONSTANT)

public:
    explicit KnownAgents(QObject* parent = nullptr) : QObject(parent) {}

    static QString names();
};

} // namespace quelvar
