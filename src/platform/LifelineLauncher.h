#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace quelvar {

// A long-lived child whose standard input is a pipe that only this program writes to, and never
// does: when the program ends, however it ends, the system closes the writing end and the child
// reads end-of-file. That is the child's cue to put something back in order on the program's
// behalf. The child runs in a session of its own, so whatever ends the program's process group or
// session (a signal to the group, a hang-up, a supervisor) leaves it alive to act.
class LifelineProcess {
public:
    // Destroying a lifeline closes the writing end, as the program's end would; the child acts
    // unless it was stopped first.
    virtual ~LifelineProcess() = default;

    virtual qint32 pid() const = 0;
    // False once the child has exited, for whatever reason.
    virtual bool isRunning() = 0;
    // Sends the terminate signal and waits until the child has exited. A child stopped this way
    // dies waiting on the pipe and never acts.
    virtual void stop() = 0;
    // Closes the writing end; a child still running reads end-of-file and acts.
    virtual void closeLifeline() = 0;
};

// Starts lifeline children: `path` with `arguments`, standard input the lifeline, standard output
// and standard error discarded, no other descriptor inherited.
class LifelineLauncher {
public:
    struct Launch {
        std::unique_ptr<LifelineProcess> process; // null when the launch failed
        QString error; // why it failed
    };

    virtual ~LifelineLauncher() = default;
    virtual Launch launch(const QString& path, const QStringList& arguments) = 0;
};

} // namespace quelvar
