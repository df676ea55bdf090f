#pragma once

#include "foundation/AtomicFileWriter.h"
#include "foundation/Logger.h"
#include "platform/LowPowerModeState.h"
#include "platform/PowerManagerSwitches.h"
#include "platform/SleepDisableState.h"
#include "platform/linux/DBusReadAhead.h"
#include "platform/linux/LogindLidSwitchBlock.h"
#include "platform/linux/PowerProfilesPowerSaver.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QLatin1StringView>
#include <QPointer>

#include <optional>

namespace quelvar {

// The power-manager switches on Linux, where the active local session may flip both itself and no
// grant needs installing:
// - the sleep-disable flag is a logind block inhibitor for "handle-lid-switch:sleep", kept as
//   wanted by LogindLidSwitchBlock: its descriptor is held there, closing it drops the block, and
//   the kernel closes it should the program die, so the flag can never outlive the program;
// - the settings report says "SleepDisabled 1" while any such block inhibitor is held (logind's
//   ListInhibitors);
// - the low-power mode is power-profiles-daemon's "power-saver", kept by PowerProfilesPowerSaver:
//   held with HoldProfile where the daemon holds profiles, set with the profile before recorded
//   where it does not, and put back by the next start should the program die in between;
// - the lid-switch block is asked for without waiting: the switch counts as done once logind is
//   on the bus, and the answer is taken when it comes; a block granted after the switch went off
//   is let go at once. A block logind refused is told (`sleepDisableRefusal`) and asked for again
//   only when it is switched on anew or logind restarts;
// - logind's and the daemon's bus names are watched from the first switch on: a service that
//   leaves takes this program's block or hold with it, and one that comes back is asked for it
//   again without waiting (logind also when it left with the request unanswered), so a restarted
//   service never leaves a promise silently broken;
// - the probe succeeds while logind answers;
// - the root power domain's sleep-disable reading is the same as the settings report's; the reading
//   that does not wait (the heartbeat's) counts, while this program holds its block, only that
//   block as logind lists it: another program's block ends when that program wants;
// - the low-power mode reads as on while "power-saver" is the active profile, whoever chose it;
//   without power-profiles-daemon there is no low-power mode, said once.
// Every blocking call has the limit its service has now (DBusServiceTimeout), on the bus given at
// construction; nothing is called before the first switch, probe or report. The low-power switch
// switched off while waiting (`set`, at quit) waits at most 400 ms in all: a hold ends with the
// program anyway, and a profile not put back is put back from its record at the next start. The
// low-power switch and reading a lid's movement asks for (`setLater`, `requestLowPowerMode`) and
// the start's putting back of a profile left behind ask power-profiles-daemon without waiting.
class LogindPowerManagerSwitches final : public PowerManagerSwitches, public SleepDisableState, public LowPowerModeState {
public:
    static constexpr QLatin1StringView inhibitWhat = LogindLidSwitchBlock::inhibitWhat;
    static constexpr QLatin1StringView inhibitWho = LogindLidSwitchBlock::inhibitWho;
    static constexpr QLatin1StringView inhibitWhy = LogindLidSwitchBlock::inhibitWhy;
    static constexpr QLatin1StringView powerSaverProfile = PowerSaverLoop::powerSaverProfile;

    // `bus` is the system bus, or a test's private bus. `profileRecordPath` is where the profile
    // before power-saver is kept while the daemon cannot hold it; empty: in memory only.
    // `recordWriter` writes it (a test's may fail as a full disk does).
    explicit LogindPowerManagerSwitches(QDBusConnection bus, QString profileRecordPath = {},
                                        AtomicFileWriter recordWriter = {});

    // The record file in the user's state folder ($XDG_STATE_HOME/mirtel).
    static QString defaultProfileRecordPath();
    // Where an earlier run set power-saver without a hold and did not live to switch it back,
    // puts back the profile it recorded, unless someone chose another since or the run that
    // wrote the record is still running (`isRunningCopy`).
    void restoreLeftBehind(const std::function<bool(qint32 pid)>& isRunningCopy) override;
    // The same when no other copy can be running.
    void restoreProfileLeftBehind() { restoreLeftBehind({}); }

    Run set(const QString& scope, const QString& key, bool enabled) override;
    // The low-power switch asks power-profiles-daemon without waiting; the others wait.
    void setLater(const QString& scope, const QString& key, bool enabled, QObject* context, std::function<void(Run)> done) override;
    Run probe() override;
    std::optional<BoundedProcess::Result> readSettings() override;
    std::optional<bool> isSleepDisabled() const override;
    // One ListInhibitors call whose answer is not waited for.
    void requestSleepDisabled(QObject* context, std::function<void(std::optional<bool>)> done) const override;
    // Absent without power-profiles-daemon; that is logged once until a reading succeeds again.
    std::optional<bool> lowPowerMode() const override;
    // One Get of the active profile whose answer is not waited for.
    void requestLowPowerMode(QObject* context, std::function<void(std::optional<bool>)> done) const override;
    // When power-profiles-daemon comes onto the bus.
    void whenReadableAgain(QObject* context, std::function<void()> then) override;
    // The kernel closes the inhibitor's descriptor when the program dies, which drops the block.
    bool sleepDisableEndsWithProgram() const override { return true; }
    // logind lets the active local session take the inhibitor and power-profiles-daemon lets it
    // choose the profile: no grant exists to install.
    bool needsInstalledGrant() const override { return false; }
    // The lid-switch block taken from logind and the power-saver hold from power-profiles-daemon.
    std::optional<Description> describe(const QString& scope, const QString& key, bool enabled) const override;
    QString settingsReportSource() const override { return QStringLiteral("logind's inhibitor list"); }
    std::optional<QString> sleepDisableRefusal() const override { return m_lidSwitchBlock.refusal(); }
    void whenSleepDisableRefusalChanges(QObject* context, std::function<void()> changed) override
    {
        m_lidSwitchBlock.whenRefusalChanges(context, std::move(changed));
    }

    bool holdsInhibitor() const { return m_lidSwitchBlock.holdsBlock(); }
    // Whether logind's and the daemon's names are watched.
    bool isFollowing() const { return m_lidSwitchBlock.isFollowing(); }
    // Asks logind for its inhibitors now, so that the first look at them takes the answer.
    void readAhead();
    bool holdsPowerSaver() const { return m_powerSaver.holdsPowerSaver(); }

private:
    using Inhibitors = LogindLidSwitchBlock::Inhibitors;
    // Whether a call blocks the caller for its answer (the service's limit, or `briefly` 400 ms)
    // or hands it over later on the main thread.
    enum class Waiting { blocking, briefly, answeredLater };

    Inhibitors listInhibitors() const;
    // The active profile, or why it could not be read.
    void readActiveProfile(Waiting waiting, std::function<void(std::optional<QString>, QString)> then) const;
    std::optional<bool> lowPowerModeFrom(const std::optional<QString>& current, const QString& error) const;
    QDBusMessage call(const QDBusMessage& message) const;
    // Every call to a service goes through here, waiting or not; answers that come later reach
    // this object only while it lives.
    void ask(Waiting waiting, const QDBusMessage& message, std::function<void(const QDBusMessage&)> then) const;
    // Watches logind's and the daemon's names; the first switch does, before its call.
    void follow();
    void handleProfilesHeardFrom();
    // Sends a request whose answer may come after the limit `waiting` gives it: `then` hears it,
    // or that it did not come in time, and `late` the answer that comes after that.
    void askSettling(Waiting waiting, const QDBusMessage& message, std::function<void(const QDBusMessage&)> then,
                     std::function<void(const QDBusMessage&)> late);

    QDBusConnection m_bus;
    mutable DBusReadAhead m_readAhead;
    // Mutable: a reading of logind's inhibitors lets the block's loop look at them too.
    mutable LogindLidSwitchBlock m_lidSwitchBlock{m_bus};
    PowerProfilesPowerSaver m_powerSaver;
    Logger m_log{QStringLiteral("DavivUzadadu")};
    // Told once when the daemon comes onto the bus; only while its context lives.
    QPointer<QObject> m_readableAgainContext;
    std::function<void()> m_readableAgain;
    // Whether the low-power reading's current outage has been logged.
    mutable bool m_profileOutageLogged = false;
    // Owns the calls whose answers come later; declared last, so none is answered once the rest is gone.
    mutable QObject m_answers;
};

} // namespace quelvar
