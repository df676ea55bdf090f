#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

class QObject;

namespace quelvar {

// Whether the machine's low-power mode is on now, whoever switched it. The privileged
// sleep-control service switches it; this is the reading. Main thread only.
class LowPowerModeState {
public:
    virtual ~LowPowerModeState() = default;

    // Absent where the machine has no low-power mode that can be read: nothing to switch there.
    virtual std::optional<bool> lowPowerMode() const = 0;
    // Off when it cannot be read.
    bool isLowPowerModeEnabled() const { return lowPowerMode().value_or(false); }
    // The same for a reader that must not wait: `done` receives it on the main thread, and never
    // once `context` is gone. A reading that asks nobody answers inside this call; one that asks
    // another process answers when the answer comes.
    virtual void requestLowPowerMode(QObject* context, std::function<void(std::optional<bool>)> done) const
    {
        Q_UNUSED(context);
        done(lowPowerMode());
    }
    // `then` runs once on the main thread when a mode that could not be read may be readable
    // again (the service that has it came onto the bus, answered or announced a change), and
    // never once `context` is gone; a
    // later call replaces an earlier one. Readings that ask nobody never become readable.
    virtual void whenReadableAgain(QObject* context, std::function<void()> then)
    {
        Q_UNUSED(context);
        Q_UNUSED(then);
    }
};

} // namespace quelvar
