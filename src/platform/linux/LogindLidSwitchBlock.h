#pragma once

#include "foundation/Clock.h"
#include "foundation/QtScheduler.h"
#include "platform/LidSwitchBlockLoop.h"
#include "platform/PowerManagerSwitches.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QLatin1StringView>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <optional>

namespace quelvar {

// logind's block inhibitor for "handle-lid-switch:sleep", kept by a LidSwitchBlockLoop: this class
// only sends the loop's requests to logind and reads its answers, its inhibitor list and its bus
// name. The lock is a descriptor held here; closing it drops the block, and the kernel closes it
// should the program die, so the block never outlives the program. logind's answer to a request
// is never waited for: the switch counts as asked once logind is on the bus. Main thread only.
class LogindLidSwitchBlock final : private LidSwitchBlockPort {
public:
    static constexpr QLatin1StringView inhibitWhat{"handle-lid-switch:sleep"};
    static constexpr QLatin1StringView inhibitWho{"Quelvar"};
    static constexpr QLatin1StringView inhibitWhy{"Keeping the machine awake with the lid closed"};

    // logind's inhibitors as they bear on the block.
    struct Inhibitors {
        bool lidSwitchBlocked = false; // anyone's block of the lid switch and sleep
        int ownBlocks = 0; // the block this program takes, as logind lists it
        QString error; // why they could not be listed; empty when they were

        // The sleep-disable flag they make; absent when they could not be listed.
        std::optional<bool> sleepDisabled() const { return error.isEmpty() ? std::optional<bool>(lidSwitchBlocked) : std::nullopt; }
    };

    explicit LogindLidSwitchBlock(QDBusConnection bus);
    ~LogindLidSwitchBlock() override;

    // Switches the block on (asked without waiting) or off (at once).
    PowerManagerSwitches::Run set(bool blocked);
    // The program leaves: the block is let go, and nothing is asked for again.
    void quit() { m_loop.quit(); }

    bool holdsBlock() const { return m_loop.holdsBlock(); }
    bool isWanted() const { return m_loop.isWanted(); }
    // Why logind refused the block that is wanted now; absent while it is not refused.
    std::optional<QString> refusal() const { return m_loop.refusal(); }
    // Told on the main thread when `refusal()` changes, while `context` lives.
    void whenRefusalChanges(QObject* context, std::function<void()> changed);

    // Watches logind's name; the first switch on does, before its request.
    void follow();
    bool isFollowing() const { return !m_watcher.watchedServices().isEmpty(); }

    // One ListInhibitors call whose answer is not waited for; what it shows of the program's own
    // block is looked at by the loop too.
    void requestInhibitors(QObject* context, std::function<void(const Inhibitors&)> done);
    static Inhibitors inhibitorsFrom(const QDBusMessage& reply);
    static QDBusMessage listInhibitorsRequest();

private:
    // What the loop asks of logind.
    void inhibit(std::function<void(Answer)> answered) override;
    void list(std::function<void(std::optional<int> ownBlocks)> listed) override;
    bool isHeld(Lock lock) const override;
    void release(Lock lock) override;

    Answer answerFrom(const QDBusMessage& reply);
    void handleOwnerChanged(const QString& oldOwner, const QString& newOwner);
    static QDBusMessage inhibitRequest();

    QDBusConnection m_bus;
    SystemClock m_clock;
    QtScheduler m_scheduler{m_clock};
    QDBusServiceWatcher m_watcher;
    std::map<Lock, QDBusUnixFileDescriptor> m_locks;
    Lock m_lastLock = 0;
    LidSwitchBlockLoop m_loop{*this, m_scheduler};
    QPointer<QObject> m_refusalContext;
    std::function<void()> m_refusalChanged;
    // Owns the calls whose answers come later; declared last, so none is answered once the rest is gone.
    QObject m_answers;
};

} // namespace quelvar
