#pragma once

#include "foundation/AtomicFileWriter.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/QtScheduler.h"
#include "platform/PowerManagerSwitches.h"
#include "platform/PowerSaverLoop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QLatin1StringView>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace quelvar {

// power-profiles-daemon's "power-saver" as the low-power mode: the Linux side of PowerSaverLoop,
// which decides; this class only sends and reads. Holds are taken with HoldProfile under this
// program's application id and read back from ActiveProfileHolds; the daemon drops them when the
// program lets go or leaves the bus however it ends, so a crash never leaves power-saver on. Where
// the daemon has no holds the profile is set, and the one before is written to the record file
// first (a profile line, then the pid of the run that wrote it), which the next start puts back
// should the program die in between, unless the run that wrote it still runs.
//
// Every request is sent without waiting and listened for as long as the daemon may carry it out
// (an authorization may take minutes); the daemon's name and its properties are watched from the
// first switch on, so its leaving, its coming back and a profile chosen meanwhile reach the loop.
// A switch that must wait (`switchWaiting`) drives the loop itself, turning no event loop, until
// the daemon is at what is wanted or the limit passes: the service's limit to switch on, 400 ms
// to switch off (the quit's). Main thread only.
class PowerProfilesPowerSaver final : public QObject, public PowerSaverPort {
    Q_OBJECT
public:
    using Run = PowerManagerSwitches::Run;
    static constexpr QLatin1StringView holdReason{"Saving power while the lid is closed"};
    static constexpr QLatin1StringView holdApplicationId{"com.mirtel.app"};
    static constexpr QLatin1StringView defaultProfile{"balanced"};
    // How long a switch-off that waits (the quit's) waits in all.
    static constexpr int briefLimitMs = 400;

    // `clock` times the loop's waits and tells how old a record left by an earlier run is.
    PowerProfilesPowerSaver(QDBusConnection bus, QString recordPath, AtomicFileWriter recordWriter, const Clock& clock = Clock::system());
    ~PowerProfilesPowerSaver() override;

    void switchLater(bool enabled, std::function<void(Run)> done);
    Run switchWaiting(bool enabled);
    void restoreLeftBehind(const std::function<bool(qint32 pid)>& isRunningCopy);
    bool holdsPowerSaver() const { return m_loop.holdsPowerSaver(); }
    std::optional<bool> daemonHolds() const { return m_loop.daemonHolds(); }
    // Watches the daemon's name and properties; `heard` runs, on a later turn of the event loop,
    // each time the daemon comes onto the bus, answers or announces a change: a daemon that did
    // not answer in time may be readable again then, even though it never left.
    void follow();
    void setHeardFromHandler(std::function<void()> heard) { m_heard = std::move(heard); }
    // Reads the daemon once, so that a daemon that is there but slow is heard from when it
    // answers; none while such a reading is on its way.
    void listenForAnswer();

    void read(std::function<void(PowerProfilesReading)> then) override;
    void holdPowerSaver(std::function<void(PowerProfilesAnswer)> then) override;
    void release(uint cookie, std::function<void(PowerProfilesAnswer)> then) override;
    void setProfile(const QString& profile, std::function<void(PowerProfilesAnswer)> then) override;
    bool writeRecord(const QString& profile, QString& error) override;
    void removeRecord() override;

private Q_SLOTS:
    void handlePropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    struct Record {
        QString profile;
        qint32 pid = 0; // 0: written before records named their writer
    };
    // A request sent and not yet handed to its receiver.
    struct Outstanding {
        QDBusPendingCall pending;
        std::function<void(const QDBusMessage&)> then;
        bool delivered = false;
    };

    void send(const QDBusMessage& message, std::function<void(const QDBusMessage&)> then);
    void deliver(const std::shared_ptr<Outstanding>& call);
    // Hands over the answers that have come until `finished` holds or `deadline` passes.
    void driveUntil(const QDeadlineTimer& deadline, const bool& finished);
    void handleOwnerChanged(const QString& oldOwner, const QString& newOwner);
    void heardFromDaemon();
    static std::optional<Record> recordFrom(const QByteArray& bytes);

    QDBusConnection m_bus;
    QString m_recordPath;
    AtomicFileWriter m_recordWriter;
    Logger m_log{QStringLiteral("DavivUzadadu")};
    QDBusServiceWatcher m_watcher;
    std::function<void()> m_heard;
    bool m_listening = false;
    std::list<std::shared_ptr<Outstanding>> m_outstanding;
    const Clock& m_clock;
    QtScheduler m_scheduler{m_clock};
    PowerSaverLoop m_loop{*this, m_scheduler, m_clock};
    // Owns the watchers of the answers; declared last, so none is answered once the rest is gone.
    QObject m_answers;
};

} // namespace quelvar
