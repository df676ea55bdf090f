#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>

namespace quelvar {

// Starting and reaping the program's own children. Every child is reaped by whoever started it,
// by its pid: the program never installs a catch-all SIGCHLD reaper, which would steal the exit
// statuses these waits rely on.
class ChildProcesses {
public:
    // How the child is placed: a process group of its own (so signals to the group reach what
    // it starts and never the program), or a session of its own (so nothing aimed at the
    // program's group or session reaches it).
    enum class Placement { ownProcessGroup, ownSession };

    struct Spawn {
        pid_t pid = -1;
        int error = 0; // the errno value when the spawn failed
    };

    // Starts `path` (never looked up on PATH) with `arguments` after the program name and the
    // program's whole environment. Standard input and output are the given descriptors, or the
    // null device for -1; standard error is the null device; no other descriptor is inherited,
    // close-on-exec or not. Every signal has its default disposition and none is blocked.
    static Spawn spawn(const QString& path, const QStringList& arguments, int input, int output, Placement placement);

    // Waits for the child to exit and reaps it, retrying when interrupted. The raw status word;
    // absent when the pid is not a child of this process.
    static std::optional<int> waitFor(pid_t pid);

    // The termination status as callers see it: the number of the signal that killed the child,
    // otherwise its exit code.
    static qint32 decodeStatus(int statusWord);

    // Reaps the child on a detached thread, after `delay` and after running `beforeReap` there,
    // so the caller does not wait for it.
    static void reapInBackground(pid_t pid, std::chrono::milliseconds delay, std::function<void()> beforeReap = {});

    static QString errorText(int error);
};

} // namespace quelvar
