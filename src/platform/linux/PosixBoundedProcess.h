#pragma once

#include "foundation/Logger.h"
#include "platform/BoundedProcess.h"

namespace quelvar {

// Runs the tool with posix_spawn in a process group of its own, its standard output on a pipe,
// and waits in the calling thread with one poll() over the pipe and a pidfd of the child, so an
// exit that happens before the wait begins is still seen. Logs under "BoundedProcess".
//
// On time-out the group gets SIGTERM at once and SIGKILL 2 s later, then the child is reaped; that
// second step runs on a detached thread, so the caller is released at the time-out. A child that
// exits while something it started still holds its output open gets 1 s for the output to end,
// then its group is killed.
class PosixBoundedProcess final : public BoundedProcess {
public:
    std::optional<Result> run(const QString& path, const QStringList& arguments, double timeout) override;

private:
    Logger m_log{QStringLiteral("BoundedProcess")};
};

} // namespace quelvar
