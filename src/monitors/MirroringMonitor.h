#pragma once

#include "platform/DisplayConfiguration.h"

#include <QObject>

#include <functional>

namespace quelvar {

// Whether any online display takes part in a mirror set. The display server's reconfiguration
// callback only schedules a check on the main thread, where the state lives; each check reports
// only a change, so a burst of callbacks reports at most once per actual change.
class MirroringMonitor final : public QObject {
    Q_OBJECT
public:
    // The display server lists at most this many online displays to the check.
    static constexpr quint32 kMaxDisplays = 16;

    // Takes the first value, which reaches nobody: the change handler is connected later.
    explicit MirroringMonitor(DisplayConfiguration& displays);
    ~MirroringMonitor() override;
    MirroringMonitor(const MirroringMonitor&) = delete;
    MirroringMonitor& operator=(const MirroringMonitor&) = delete;

    bool isMirroring() const { return m_isMirroring; }
    // Called with the new value whenever isMirroring() changes.
    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }

    // Looks at the online displays again. Main thread.
    void checkMirroring();

    // The reconfiguration callback: `userInfo` is the monitor. The notice before a change is
    // ignored; any other call schedules one check. Callable from any thread while registered.
    static void displayCallback(DisplayConfiguration::DisplayId display, quint32 flags, void* userInfo);

private:
    DisplayConfiguration& m_displays;
    bool m_isMirroring = false;
    std::function<void(bool)> m_onChanged;
};

} // namespace quelvar
