#pragma once

#include "foundation/Logger.h"
#include "platform/PowerAssertions.h"
#include "platform/linux/LogindInhibitors.h"
#include "platform/linux/ScreenSaverInhibitors.h"

#include <QObject>
#include <QSet>

#include <map>
#include <optional>

namespace quelvar {

// The power manager's assertions over logind and the desktop's screen saver:
//
//   no idle sleep    (PreventUserIdleSystemSleep, NoIdleSleepAssertion)  logind "idle"
//   no system sleep  (PreventSystemSleep)                                logind "sleep:idle"
//   no display sleep (NoDisplaySleepAssertion)                           logind "idle" + screen-saver inhibit
//   user activity (declareUserActivity)                                  screen-saver inhibit
//
// Every lock is a block-mode logind descriptor that this object holds and closes on release; the
// kernel closes it if the program dies. A lock is asked for without waiting: the assertion is
// pending until logind answers, and its answer goes to the holder (setOnAssertionAnswered); a
// descriptor that arrives for an assertion released meanwhile is closed at once. A display
// assertion has two parts: taken when no screen saver answers, or when the screen saver that
// granted its inhibit leaves the bus, it holds its sleep part only. It then reads as held
// without its display, and only that part is taken again (retakeDisplay), so the logind lock is
// never let go for a missing screen saver; whoever holds the assertion is told when a screen
// saver takes the bus name. logind leaving the bus drops every lock: the assertions then read as
// gone, and whoever holds them is told, and told again when logind is back. User activity, which
// is only about the screen, fails without a screen saver, and the next renewal after one left
// asks the screen saver anew. The table of every process's assertions comes from logind's
// ListInhibitors: block locks on sleep or idle become records, everything else (delay locks,
// shutdown or lid-switch locks) is not an assertion. copyAssertionsByProcess may be called from
// any thread; the other calls from the thread that made the object.
class LinuxPowerAssertions final : public PowerAssertions {
public:
    // `applicationName` is who holds the locks in logind's and the screen saver's lists; the
    // assertion's name says why.
    LinuxPowerAssertions(const QDBusConnection& systemBus, const QDBusConnection& sessionBus, const QString& applicationName);
    // Releases whatever is still held.
    ~LinuxPowerAssertions() override;
    LinuxPowerAssertions(const LinuxPowerAssertions&) = delete;
    LinuxPowerAssertions& operator=(const LinuxPowerAssertions&) = delete;

    // Whether logind answered the last call made to it.
    bool isAvailable() const override { return m_logind.isAnswering(); }
    ReturnCode createAssertion(const QString& type, quint32 level, const QString& name, AssertionId& id) override;
    ReturnCode releaseAssertion(AssertionId id) override;
    std::optional<QVariantMap> copyAssertionProperties(AssertionId id) override;
    Hold assertionHold(AssertionId id) override;
    ReturnCode retakeDisplay(AssertionId id) override;
    void setOnDisplayServiceAppeared(std::function<void()> onAppeared) override;
    void setOnPowerManagerChanged(std::function<void()> onChanged) override { m_onPowerManagerChanged = std::move(onChanged); }
    void setOnAssertionAnswered(std::function<void(AssertionId, ReturnCode)> onAnswered) override
    {
        m_onAssertionAnswered = std::move(onAnswered);
    }
    ReturnCode declareUserActivity(const QString& name, int userActivityType, AssertionId& id) override;
    // The screen saver's inhibit holds until it is lifted.
    bool userActivityLastsUntilReleased() const override { return true; }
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
        QDBusUnixFileDescriptor sleepLock;
        // The display part of a display assertion; absent when no screen saver granted it, or
        // the one that did left the bus.
        std::optional<quint32> screenSaverCookie;
        // logind has not answered yet.
        bool pending = false;

        Hold hold() const;
    };

    // Asks the screen saver for the display part of `held`; a failure leaves it without one.
    ReturnCode inhibitScreenSaver(Held& held);
    void uninhibitScreenSaver(quint32 cookie, ReturnCode& result);
    void releaseUserActivityWhenUnused();
    void forgetScreenSaverInhibits();
    void handleLogindChanged(bool locksLost);
    void handleInhibitAnswer(AssertionId id, ReturnCode code, const QDBusUnixFileDescriptor& lock);

    LogindInhibitors m_logind;
    ScreenSaverInhibitors m_screenSaver;
    QString m_applicationName;
    Logger m_log{QStringLiteral("PowerAssertions")};

    AssertionId m_nextId = 1;
    std::map<AssertionId, Held> m_held;
    // All user-activity declarations share one screen-saver inhibit. Renewing a declaration
    // releases the old id and declares a new one at once; the inhibit is lifted only when no
    // declaration has taken it over by the next turn of the event loop, so renewals never make a
    // new inhibitor.
    QSet<AssertionId> m_userActivityIds;
    std::optional<quint32> m_userActivityCookie;
    QObject m_deferredReleases; // destroyed with the adapter, so no deferred release runs late
    std::function<void()> m_onPowerManagerChanged;
    std::function<void(AssertionId, ReturnCode)> m_onAssertionAnswered;
    // The context of logind's answers; destroyed first, so no answer arrives at a half-gone adapter.
    QObject m_answers;
};

} // namespace quelvar
