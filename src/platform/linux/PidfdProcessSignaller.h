#pragma once

#include "platform/ProcessSignaller.h"

namespace quelvar {

// Pins a process with a pidfd (`pidfd_open`) and signals it with `pidfd_send_signal`, so a
// signal never reaches a process that reused the id. On a kernel without pidfds it falls back to
// `kill` on the id, which has no such guarantee.
class PidfdProcessSignaller final : public ProcessSignaller {
public:
    Pin pin(qint32 pid) override;
};

} // namespace quelvar
