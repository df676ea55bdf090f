#pragma once

#include <QObject>

namespace quelvar {

// The screens the desktop lists. Main thread only.
class Screens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual int screenCount() const = 0;

Q_SIGNALS:
    // A screen was attached or detached, or the arrangement changed.
    void screenParametersChanged();
};

} // namespace quelvar
