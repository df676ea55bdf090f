#pragma once

#include <QObject>

#include <functional>
#include <optional>

namespace quelvar {

// Whether the machine-wide sleep-disable flag is set: while it is, the machine stays awake even
// with its lid closed. The privileged sleep-control service owns the flag; this is the read-only
// view the root power domain reports it through.
class SleepDisableState {
public:
    virtual ~SleepDisableState() = default;

    // Absent when the flag cannot be read.
    virtual std::optional<bool> isSleepDisabled() const = 0;
    // The same for a reader that must not wait: `done` receives it on the main thread, and never
    // once `context` is gone. A flag held in this process is read at once.
    virtual void requestSleepDisabled(QObject* context, std::function<void(std::optional<bool>)> done) const
    {
        Q_UNUSED(context);
        done(isSleepDisabled());
    }
};

} // namespace quelvar
