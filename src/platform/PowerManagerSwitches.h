#pragma once

#include "platform/BoundedProcess.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class QObject;

namespace quelvar {

// The power manager's machine-wide switches that need more than a user's rights: the
// sleep-disable flag (scope "-a", key "disablesleep": the machine stays awake even with its lid
// closed) and the low-power mode on battery (scope "-b", key "lowpowermode"). Where switching
// them needs a grant, `probe()` tells whether the grant is in place. Called on the main thread;
// every call returns within a bounded time.
class PowerManagerSwitches {
public:
    // How one switch or probe ended.
    struct Run {
        // 0 when it was done; another value when the tool or service refused; absent when it could
        // not be run or did not finish in time, `error` saying why.
        std::optional<qint32> status;
        QString error;
        // The request went out and its answer is still to come: with status 0, the switch was
        // asked for and counts as done; without a status, it did not answer in time and may yet
        // take effect. Either way the switches carry out what was last asked for when the answer
        // comes, so the caller needs no second switch.
        bool pending = false;

        bool operator==(const Run&) const = default;
    };

    // What a switch does on this system, for the log: `name` says which switch and to what (also
    // in the line that says it was done), `means` how it is thrown.
    struct Description {
        QString name;
        QString means;
    };

    virtual ~PowerManagerSwitches() = default;

    virtual Run set(const QString& scope, const QString& key, bool enabled) = 0;
    // The same switch for a caller that must not wait: `done` receives how it ended on the main
    // thread, and never once `context` is gone. Switches that wait for nobody answer inside this
    // call; those that ask a service answer when it does.
    virtual void setLater(const QString& scope, const QString& key, bool enabled, QObject* context,
                          std::function<void(Run)> done)
    {
        Q_UNUSED(context);
        done(set(scope, key, enabled));
    }
    // Status 0 when the switches can be used without asking anyone.
    virtual Run probe() = 0;
    // The power manager's settings report, one setting a line; a sleep-disable flag that is set
    // shows as a "SleepDisabled" line whose last word is 1. Absent when it cannot be read.
    virtual std::optional<BoundedProcess::Result> readSettings() = 0;
    // Whether the system clears the sleep-disable flag by itself when the program ends, however
    // it ends. Where it does not, the flag outlives a program that dies holding it, and a
    // lifeline has to clear it (DisableSleepWatchdog).
    virtual bool sleepDisableEndsWithProgram() const { return false; }
    // Whether using the switches needs a grant that the user installs once with administrator
    // rights. Where it does not, the session may throw them itself: there is nothing to install or
    // remove, and `probe()` tells only whether the switches answer.
    virtual bool needsInstalledGrant() const { return true; }
    // Puts back what an earlier run switched and did not live to switch back, unless the run
    // that did is still running (`isRunningCopy` of its pid). Called once, by the copy of the
    // program that goes on running, before it switches anything.
    // Absent for the command-line switches, which the log names by their command line.
    virtual std::optional<Description> describe(const QString& scope, const QString& key, bool enabled) const
    {
        Q_UNUSED(scope);
        Q_UNUSED(key);
        Q_UNUSED(enabled);
        return std::nullopt;
    }
    // Why the system refused the sleep-disable flag that is switched on, where its refusal comes
    // after the switch (which then only asked for it); absent while it is not refused.
    virtual std::optional<QString> sleepDisableRefusal() const { return std::nullopt; }
    // `changed` is told on the main thread when that refusal comes or goes, while `context` lives.
    virtual void whenSleepDisableRefusalChanges(QObject* context, std::function<void()> changed)
    {
        Q_UNUSED(context);
        Q_UNUSED(changed);
    }
    // Where the settings report comes from, for the log.
    virtual QString settingsReportSource() const { return QStringLiteral("pmset -g"); }
    virtual void restoreLeftBehind(const std::function<bool(qint32 pid)>& isRunningCopy) { Q_UNUSED(isRunningCopy); }
};

} // namespace quelvar
