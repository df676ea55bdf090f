#pragma once

#include <QtGlobal>

#include <memory>

namespace quelvar {

// One process, held so that a signal sent through it reaches that process and never another
// that takes over its id later.
class PinnedProcess {
public:
    virtual ~PinnedProcess() = default;
    // Asks the process to end (SIGTERM). 0 when sent, else the error number (ESRCH once the
    // process has ended).
    virtual int terminate() = 0;
};

// Sends termination requests to other processes. Pin first, check who the process is, then
// signal through the pin: a process that ends between the check and the signal makes the signal
// fail instead of reaching whatever process reused its id. Callable from any thread.
class ProcessSignaller {
public:
    struct Pin {
        std::unique_ptr<PinnedProcess> process; // null when the process could not be held
        int error = 0; // why not: ESRCH when there is no such process, EINVAL for ids below 1
    };

    virtual ~ProcessSignaller() = default;
    // Ids below 1 name process groups (or every process) to the kernel; they are refused with
    // EINVAL and never signalled.
    virtual Pin pin(qint32 pid) = 0;
};

} // namespace quelvar
