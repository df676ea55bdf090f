#pragma once

#include "platform/ApplicationActivation.h"

namespace quelvar {

// Counts the requests to come to the front; becomeActive() plays the desktop's notice.
class SimApplicationActivation final : public ApplicationActivation {
    Q_OBJECT
public:
    using ApplicationActivation::ApplicationActivation;

    void activateIgnoringOtherApps() override { ++m_activationCount; }

    void becomeActive() { Q_EMIT didBecomeActive(); }
    int activationCount() const { return m_activationCount; }

private:
    int m_activationCount = 0;
};

} // namespace quelvar
