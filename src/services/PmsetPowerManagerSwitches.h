#pragma once

#include "platform/BoundedProcess.h"
#include "platform/PowerManagerSwitches.h"

#include <QLatin1StringView>

namespace quelvar {

struct PmsetTimeouts {
    double switchSeconds = 10.0; // a switch and the probe
    double reportSeconds = 3.0; // the settings report
};

// The power-manager switches through the command-line tool and a password-less sudo grant:
// `sudo -n pmset <scope> <key> 1|0`, the grant probed with `sudo -n -l`, and the settings report
// from `pmset -g`. Every run goes through the bounded runner, so a tool that hangs costs the
// caller at most the time-out and counts as a run that did not finish.
class PmsetPowerManagerSwitches final : public PowerManagerSwitches {
public:
    static constexpr QLatin1StringView sudoPath{"/usr/bin/sudo"};
    static constexpr QLatin1StringView pmsetPath{"/usr/bin/pmset"};

    using Timeouts = PmsetTimeouts;

    // The tools' paths and the time-outs are given by tests, which run stub scripts in their place.
    explicit PmsetPowerManagerSwitches(BoundedProcess& runner, QString sudo = QString(sudoPath),
        QString pmset = QString(pmsetPath), Timeouts timeouts = {});

    Run set(const QString& scope, const QString& key, bool enabled) override;
    Run probe() override;
    std::optional<BoundedProcess::Result> readSettings() override;

private:
    Run runSudo(const QStringList& arguments);

    BoundedProcess& m_runner;
    QString m_sudo;
    QString m_pmset;
    Timeouts m_timeouts;
};

} // namespace quelvar
