#pragma once

#include "platform/ProcessExitWatcher.h"

namespace quelvar {

// Watches for a process's exit through a pidfd, which becomes readable when the process ends,
// with a QSocketNotifier on the watch's thread. A process that is already gone is reported on the
// next turn of the event loop. Where the kernel cannot hand out a pidfd for another reason (no
// descriptors left), the watch falls back to probing the process once a second.
class PidfdProcessExitWatcher final : public ProcessExitWatcher {
public:
    std::unique_ptr<ProcessExitWatch> watchExit(qint32 pid, std::function<void()> onExit) override;
};

} // namespace quelvar
