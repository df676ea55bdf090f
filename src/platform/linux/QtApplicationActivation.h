#pragma once

#include "platform/ApplicationActivation.h"

namespace quelvar {

// The application's activation through the Qt platform: the application state turning active is
// the notice, and coming to the front raises and activates the first visible window. A tray
// application without an open window has nothing to bring forward.
class QtApplicationActivation final : public ApplicationActivation {
    Q_OBJECT
public:
    explicit QtApplicationActivation(QObject* parent = nullptr);

    void activateIgnoringOtherApps() override;
};

} // namespace quelvar
