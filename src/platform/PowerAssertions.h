#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace quelvar {

// The power manager's assertion calls: a held assertion keeps the machine from idling, sleeping
// or dimming its display, depending on its type. Return codes follow the power manager's
// convention: 0 is success, anything else a failure code the caller logs and reports.
class PowerAssertions {
public:
    using AssertionId = quint32;
    using ReturnCode = qint32;

    static constexpr ReturnCode kSuccess = 0;
    // The power manager's answers to an unknown id and when it cannot be reached.
    static constexpr ReturnCode kBadArgument = qint32(0xE00002C2);
    static constexpr ReturnCode kNotResponding = qint32(0xE00002ED);
    // The level of an assertion that is on.
    static constexpr quint32 kLevelOn = 255;

    // The power manager's assertion types, as it names them in calls and in its table.
    static constexpr const char* kPreventUserIdleSystemSleep = "PreventUserIdleSystemSleep";
    static constexpr const char* kPreventSystemSleep = "PreventSystemSleep";
    static constexpr const char* kNoIdleSleep = "NoIdleSleepAssertion";
    static constexpr const char* kNoDisplaySleep = "NoDisplaySleepAssertion";

    // How much of an assertion holds. A display assertion can hold in part: the machine is kept
    // awake while the display, which another service keeps on, may sleep until that service
    // answers again. `pending`: asked for, and the power manager's answer is not here yet.
    enum class Hold { gone, pending, withoutDisplay, whole };

    virtual ~PowerAssertions() = default;

    // Whether there is a power manager to ask at all: false from a call that found none answering
    // (as on a system without one) until a call is answered again. A refused assertion says
    // nothing about this; no call made yet reads as available.
    virtual bool isAvailable() const = 0;

    // Creates an assertion of `type` (one of the types above) named `name`; on success `id`
    // receives its identifier. A power manager that answers later makes the assertion pending:
    // its answer goes to the handler below. Bad arguments, and a power manager known to be away,
    // fail here.
    virtual ReturnCode createAssertion(const QString& type, quint32 level, const QString& name, AssertionId& id) = 0;
    // Called with the answer to a pending assertion: kSuccess once it holds, else the failure
    // code, and the id is then unknown. Never for an id released before its answer. Empty:
    // nobody is told.
    virtual void setOnAssertionAnswered(std::function<void(AssertionId, ReturnCode)> onAnswered) = 0;
    virtual ReturnCode releaseAssertion(AssertionId id) = 0;
    // The properties of a live assertion that holds whole; absent when the power manager no
    // longer knows the id or the assertion holds only in part.
    virtual std::optional<QVariantMap> copyAssertionProperties(AssertionId id) = 0;
    virtual Hold assertionHold(AssertionId id) = 0;
    // Takes the display part of a live display assertion again, leaving the part that keeps the
    // machine awake as it is; kSuccess once the whole assertion holds, or is pending (its display
    // part is asked for with its answer).
    virtual ReturnCode retakeDisplay(AssertionId id) = 0;
    // Called when the service that keeps the display on appears, so a display part that lapsed
    // can be taken at once. Empty: nobody is told.
    virtual void setOnDisplayServiceAppeared(std::function<void()> onAppeared) = 0;
    // Called when what the display service holds for this program changed without a call: a
    // display part or a lasting declaration granted or refused after the call, or lost with the
    // service that held it. Empty: nobody is told.
    virtual void setOnDisplayHoldChanged(std::function<void()> onChanged) = 0;
    // Called when the power manager leaves (every assertion it held is gone, and isAvailable()
    // reads false) and when it is back (isAvailable() reads true), so that whoever holds an
    // assertion can say it holds none and take it again at once. Empty: nobody is told.
    virtual void setOnPowerManagerChanged(std::function<void()> onChanged) = 0;
    // Declares that the user is active now, which holds off the screen saver and display sleep for
    // a while; `id` receives the identifier of the short-lived assertion this creates.
    virtual ReturnCode declareUserActivity(const QString& name, int userActivityType, AssertionId& id) = 0;
    // Whether a declaration of user activity holds until it is released, rather than for a few
    // seconds: then it needs no renewals, and one the display service dropped when it left reads
    // as gone (assertionHold) and is declared again when the service appears.
    virtual bool userActivityLastsUntilReleased() const = 0;
    // Why a lasting declaration reads as gone: kNotResponding while no display service is there,
    // else the display service's refusal; kSuccess while it holds or its answer is on the way.
    virtual ReturnCode userActivityFailure(AssertionId id) const = 0;

    // The assertions of every process, as the power manager reports them. On success `table` holds
    // an AssertionTable (a dictionary from process id to a list of records, each record a map with
    // "AssertType", "AssertLevel", "AssertName"), or a value of another shape: the reader must
    // check every level, since the table comes from outside the program.
    virtual ReturnCode copyAssertionsByProcess(std::optional<QVariant>& table) = 0;

    // How the log names this system's calls, so that a line sends its reader to what was really
    // called: taking an assertion, letting one go, declaring user activity, reading the table.
    struct CallNames {
        QString create;
        QString release;
        QString declareUserActivity;
        QString copyByProcess;
    };
    virtual CallNames callNames() const = 0;
    // A failure code as the log shows it.
    virtual QString describeFailure(ReturnCode code) const = 0;
};

// The dictionary form of the assertion table: keys and values as the power manager gave them.
using AssertionTable = QList<std::pair<QVariant, QVariant>>;

} // namespace quelvar

Q_DECLARE_METATYPE(quelvar::AssertionTable)
