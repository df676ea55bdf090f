#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace quelvar {

// One watch on a process; destroying it cancels the watch, after which its action never runs.
class ProcessExitWatch {
public:
    virtual ~ProcessExitWatch() = default;
};

// Tells when a process ends. Watches are made and destroyed on a thread with an event loop (the
// main thread); the action runs on that thread, at most once, and always on a later turn of the
// loop, never inside watchExit(). A process that is already gone when the watch is made is
// reported as ended on the next turn, so a watch that starts a moment too late still finishes.
class ProcessExitWatcher {
public:
    virtual ~ProcessExitWatcher() = default;
    [[nodiscard]] virtual std::unique_ptr<ProcessExitWatch> watchExit(qint32 pid, std::function<void()> onExit) = 0;
};

} // namespace quelvar
