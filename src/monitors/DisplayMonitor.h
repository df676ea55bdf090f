#pragma once

#include <QMetaObject>

#include <functional>

namespace quelvar {

class Screens;

// Whether an external display is attached: more than one screen is listed. One screen of any kind
// counts as none, so a closed laptop driving one external screen reports false. Main thread only.
class DisplayMonitor final {
public:
    // Takes the first value, which reaches nobody: the change handler is connected later.
    explicit DisplayMonitor(Screens& screens);
    ~DisplayMonitor();
    DisplayMonitor(const DisplayMonitor&) = delete;
    DisplayMonitor& operator=(const DisplayMonitor&) = delete;

    bool hasExternalDisplay() const { return m_hasExternalDisplay; }
    // Called with the new value whenever hasExternalDisplay() changes.
    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }

    // The screen-parameters notice: counts the screens again.
    void screensChanged();

private:
    bool computeHasExternalDisplay() const;

    Screens& m_screens;
    bool m_hasExternalDisplay = false;
    std::function<void(bool)> m_onChanged;
    QMetaObject::Connection m_screensObserver;
};

} // namespace quelvar
