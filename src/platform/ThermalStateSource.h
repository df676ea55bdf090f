#pragma once

// The thermal levels are the program's own vocabulary as much as the system's: the value type is
// header-only and depends on nothing, so the interface shares it rather than mirror it.
#include "models/ThermalState.h"

#include <QObject>

namespace quelvar {

// The system's thermal pressure and its change notice. Lives on the main thread; the notice is
// emitted there, also when the level did not change.
class ThermalStateSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether this system reports its thermal pressure at all. Where it does not, the level stays
    // nominal and the settings say that heat cannot be noticed here.
    virtual bool isReported() const = 0;
    virtual ThermalState thermalState() const = 0;

Q_SIGNALS:
    void thermalStateChanged();
};

} // namespace quelvar
