#pragma once

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/QtScheduler.h"
#include "platform/LogindLockLoop.h"
#include "platform/PowerAssertions.h"
#include "platform/ScreenSaverInhibitLoop.h"
#include "platform/linux/LogindInhibitors.h"
#include "platform/linux/ScreenSaverInhibitors.h"

#include <QObject>
#include <QSet>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quelvar {

// The power manager's assertions over logind and the desktop's screen saver:
//
//   no idle sleep    (PreventUserIdleSystemSleep, NoIdleSleepAssertion)  logind "idle"
//   no system sleep  (PreventSystemSleep)                                logind "sleep:idle"
//   no display sleep (NoDisplaySleepAssertion)                           logind "idle" + screen-saver inhibit
//   user activity (declareUserActivity)                                  screen-saver inhibit
//
// Every lock is a block-mode logind descriptor that this object holds and closes on release; the
// kernel closes it if the program dies. Each assertion's lock is kept by a LogindLockLoop, and
// whether it holds is read from it (the descriptor, and logind's list at the holder's checks). A
// lock is asked for without waiting: the assertion is pending until logind answers or its 3 s
// limit passes, and that first answer goes to the holder (setOnAssertionAnswered); the request
// stays on its way, and a descriptor that arrives for an assertion released or failed meanwhile
// is closed at once. logind leaving the bus drops every lock: the assertions then read as gone,
// and whoever holds them is told, and told again when logind is back (or answers again after a
// silence), to take a new assertion; the loops never take a lock again by themselves.
//
// The screen saver holds at most two inhibits for the program, each kept by its own loop
// (ScreenSaverInhibitLoop) that never waits: one for the display part of the display assertions,
// wanted while one of them holds its logind lock, and one shared by the declarations of user
// activity. A display assertion without its inhibit (no screen saver, the one that granted it
// left, or its answer is still on the way) holds without its display, so the logind lock is never
// let go for a missing screen saver; the loops ask a screen saver that takes the name on their
// own, and whoever holds the assertions is told whenever what the screen saver holds changes.
// User activity fails at once while no screen saver owns the name. The table of every process's
// assertions comes from logind's ListInhibitors: block locks on sleep or idle become records,
// everything else (delay locks, shutdown or lid-switch locks) is not an assertion.
// copyAssertionsByProcess may be called from any thread; the other calls from the thread that
// made the object.
class LinuxPowerAssertions final : public PowerAssertions {
public:
    // `applicationName` is who holds the locks in logind's and the screen saver's lists; the
    // assertion's name says why.
    LinuxPowerAssertions(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, const QString& applicationName);
    // Releases whatever is still held. Inhibits granted while their answer is on the way are
    // awaited for kQuitWaitMs at most, and given back; later ones go with the program's bus
    // connection.
    ~LinuxPowerAssertions() override;
    static constexpr int kQuitWaitMs = 200;
    LinuxPowerAssertions(const LinuxPowerAssertions&) = delete;
    LinuxPowerAssertions& operator=(const LinuxPowerAssertions&) = delete;

    // Whether logind answered the last call made to it.
    bool isAvailable() const override { return m_logind.isAnswering(); }
    ReturnCode createAssertion(const QString& type, quint32 level, const QString& name, AssertionId& id) override;
    ReturnCode releaseAssertion(AssertionId id) override;
    std::optional<QVariantMap> copyAssertionProperties(AssertionId id) override;
    Hold assertionHold(AssertionId id) override;
    ReturnCode retakeDisplay(AssertionId id) override;
    void setOnDisplayServiceAppeared(std::function<void()> onAppeared) override { m_onDisplayServiceAppeared = std::move(onAppeared); }
    void setOnDisplayHoldChanged(std::function<void()> onChanged) override { m_onDisplayHoldChanged = std::move(onChanged); }
    void setOnPowerManagerChanged(std::function<void()> onChanged) override { m_onPowerManagerChanged = std::move(onChanged); }
    void setOnAssertionAnswered(std::function<void(AssertionId, ReturnCode)> onAnswered) override
    {
        m_onAssertionAnswered = std::move(onAnswered);
    }
    ReturnCode declareUserActivity(const QString& name, int userActivityType, AssertionId& id) override;
    // The screen saver's inhibit holds until it is lifted.
    bool userActivityLastsUntilReleased() const override { return true; }
    ReturnCode userActivityFailure(AssertionId id) const override;
    ReturnCode copyAssertionsByProcess(std::optional<QVariant>& table) override;
    CallNames callNames() const override;
    // What the code stands for on the bus ("not answering", …), with the code.
    QString describeFailure(ReturnCode code) const override;

    // The logind lock of each assertion type ("idle", "sleep:idle"); empty for a type it does
    // not know.
    static QString inhibitWhat(const QString& type);
    // The assertion type of a logind inhibitor, or empty when it is not an assertion.
    static QString assertionType(const LogindInhibitors::Inhibitor& inhibitor);
    // The table of every process's assertions, grouped by pid in the order logind lists them.
    static AssertionTable assertionTable(const QList<LogindInhibitors::Inhibitor>& inhibitors);

    // The type the properties of a user-activity declaration report.
    static constexpr const char* kUserActivityType = "UserIsActive";

private:
    struct Held {
        QString type;
        QString name;
        std::unique_ptr<LogindLockLoop> lock;
    };

    // Sends the loops' requests to logind and keeps the descriptors it hands out.
    class LogindPort final : public LogindLockPort {
    public:
        LogindPort(LogindInhibitors& logind, QString who, std::function<void()> answersAgain)
            : m_logind(logind)
            , m_who(std::move(who))
            , m_answersAgain(std::move(answersAgain))
        {
        }
        void inhibit(const QString& service, const QString& what, const QString& why, std::function<void(Answer)> answered) override;
        void list(const QString& what, const QString& why, std::function<void(std::optional<int>)> listed) override;
        bool isHeld(Lock lock) const override;
        void close(Lock lock) override { m_locks.erase(lock); }

        // The context of logind's answers (the adapter's, destroyed first).
        QObject* answers = nullptr;

    private:
        LogindInhibitors& m_logind;
        QString m_who;
        std::function<void()> m_answersAgain;
        std::map<Lock, QDBusUnixFileDescriptor> m_locks;
        Lock m_lastLock = 0;
    };

    // Sends one loop's requests to the screen saver and hands its answers back to that loop.
    class ScreenSaverPort final : public ScreenSaverInhibitLoop::Port {
    public:
        explicit ScreenSaverPort(ScreenSaverInhibitors& screenSaver)
            : m_screenSaver(screenSaver)
        {
        }
        void sendInhibit(quint64 request, const QString& application, const QString& reason) override;
        void sendUnInhibit(const QString& instance, quint32 cookie) override { m_screenSaver.sendUnInhibit(instance, cookie); }

        ScreenSaverInhibitLoop* loop = nullptr;

    private:
        ScreenSaverInhibitors& m_screenSaver;
    };

    Hold holdOf(const Held& held) const;
    // The display inhibit is wanted while a display assertion holds its logind lock.
    void updateDisplayWish();
    void releaseUserActivityWhenUnused();
    void handleScreenSaverOwner(const QString& owner);
    void handleLogindChanged(const QString& oldOwner, const QString& newOwner);
    void handleInhibitAnswer(AssertionId id, ReturnCode code, bool overdue);
    void handleLogindAnswering();
    void tellPowerManagerChanged();
    void tellDisplayHoldChanged();

    LogindInhibitors m_logind;
    ScreenSaverInhibitors m_screenSaver;
    QString m_applicationName;
    Logger m_log{QStringLiteral("PowerAssertions")};
    // Only the loops' answer limits run on it.
    SystemClock m_clock;
    QtScheduler m_scheduler{m_clock};
    ScreenSaverPort m_displayPort{m_screenSaver};
    ScreenSaverPort m_userActivityPort{m_screenSaver};
    ScreenSaverInhibitLoop m_display;
    ScreenSaverInhibitLoop m_userActivity;

    LogindPort m_logindPort;
    AssertionId m_nextId = 1;
    std::map<AssertionId, Held> m_held;
    // Loops of assertions that failed, let go of on the next turn: they told their failure from
    // inside their own step.
    std::vector<std::unique_ptr<LogindLockLoop>> m_failed;
    // An Inhibit passed its limit, and logind has answered none since.
    bool m_logindSilent = false;
    // All user-activity declarations share one screen-saver inhibit. Renewing a declaration
    // releases the old id and declares a new one at once; the inhibit is let go only when no
    // declaration has taken it over by the next turn of the event loop, so renewals never make a
    // new inhibitor.
    QSet<AssertionId> m_userActivityIds;
    QObject m_deferredReleases; // destroyed with the adapter, so no deferred release runs late
    std::function<void()> m_onPowerManagerChanged;
    std::function<void()> m_onDisplayServiceAppeared;
    std::function<void()> m_onDisplayHoldChanged;
    std::function<void(AssertionId, ReturnCode)> m_onAssertionAnswered;
    // The context of logind's answers; destroyed first, so no answer arrives at a half-gone adapter.
    QObject m_answers;
};

} // namespace quelvar
