#pragma once

#include "platform/Screens.h"

namespace quelvar {

// The screens the Qt platform lists; an attached or detached screen is the screen-parameters
// notice. Needs the application object to be a QGuiApplication; without one it lists no screen.
class QtScreens final : public Screens {
    Q_OBJECT
public:
    explicit QtScreens(QObject* parent = nullptr);

    int screenCount() const override;
};

} // namespace quelvar
