#pragma once

#include "foundation/Date.h"
#include "platform/PowerAssertions.h"

#include <QHash>
#include <QList>

#include <mutex>

namespace quelvar {

class Clock;

// A simulated power manager: a table of live assertions with their owner, type, name and start,
// which both this process (through the assertion calls) and simulated other processes hold.
// Tests can make the next call of a kind fail with a code, make an assertion vanish, replace the
// whole by-process table with a value of any shape, take the power manager away, or take away
// the service that keeps the display on (display assertions then hold without their display
// until it is back and they are taken again), or hold its answers to new assertions, which are
// pending until the test releases the answers. Every call is recorded. Safe from any thread,
// since the assertion table is read from background queues.
class SimPowerAssertions final : public PowerAssertions {
public:
    enum class Call { create, release, copyProperties, declareUserActivity, copyByProcess, retakeDisplay };

    struct Assertion {
        AssertionId id = 0;
        qint64 pid = 0;
        QString type;
        quint32 level = kLevelOn;
        QString name;
        Date start;
        // A display assertion's hold on the display; the other types never lose it.
        bool displayHeld = true;
    };

    struct RecordedCall {
        Call call;
        AssertionId id = 0; // the id passed in or handed out
        QString type;
        QString name;
        ReturnCode result = kSuccess;
    };

    // Assertions created through the calls belong to `ownPID`; `clock` dates them.
    SimPowerAssertions(qint64 ownPID, const Clock& clock);

    bool isAvailable() const override;
    ReturnCode createAssertion(const QString& type, quint32 level, const QString& name, AssertionId& id) override;
    ReturnCode releaseAssertion(AssertionId id) override;
    std::optional<QVariantMap> copyAssertionProperties(AssertionId id) override;
    Hold assertionHold(AssertionId id) override;
    ReturnCode retakeDisplay(AssertionId id) override;
    void setOnDisplayServiceAppeared(std::function<void()> onAppeared) override;
    void setOnDisplayHoldChanged(std::function<void()> onChanged) override;
    void setOnPowerManagerChanged(std::function<void()> onChanged) override;
    void setOnAssertionAnswered(std::function<void(AssertionId, ReturnCode)> onAnswered) override;
    ReturnCode declareUserActivity(const QString& name, int userActivityType, AssertionId& id) override;
    // A declaration lasts a few seconds, as on the machine simulated, unless set to last until
    // released (as a screen-saver inhibit does).
    bool userActivityLastsUntilReleased() const override;
    ReturnCode userActivityFailure(AssertionId id) const override;
    ReturnCode copyAssertionsByProcess(std::optional<QVariant>& table) override;
    // The simulated machine's power manager calls and its plain codes.
    CallNames callNames() const override
    {
        return {QStringLiteral("IOPMAssertionCreateWithName"), QStringLiteral("IOPMAssertionRelease"),
                QStringLiteral("IOPMAssertionDeclareUserActivity"), QStringLiteral("IOPMCopyAssertionsByProcess")};
    }
    QString describeFailure(ReturnCode code) const override { return QString::number(code); }

    // Scripting.
    AssertionId addAssertion(qint64 pid, const QString& type, const QString& name, quint32 level = kLevelOn);
    // The assertion disappears as if the system dropped it.
    void forget(AssertionId id);
    // The next call of this kind returns `code` and changes nothing.
    void failNext(Call call, ReturnCode code);
    // Replaces the by-process table that copyAssertionsByProcess reports (absent: a null result).
    void setRawTable(std::optional<QVariant> table);
    void clearRawTable();
    // Without a power manager every call that needs one fails with the not-responding code. The
    // power manager leaving takes this process's assertions with it; its leaving and its return
    // call the change handler.
    void setAvailable(bool available);
    // Without the display service, display assertions lose their display part and new ones are
    // made without it, and lasting declarations of user activity are gone; its return calls the
    // appearance handler. Its leaving and its return both call the hold-change handler.
    void setDisplayServiceAvailable(bool available);
    // Declarations of user activity last until released, and go with the display service.
    void setUserActivityLastsUntilReleased(bool lasts);
    // While held, an assertion created is pending (an id, nothing in the table) until the answers
    // are released; by default the answer comes inside the call. Released answers are `code`
    // for each pending assertion, or, for kSuccess, what the call would have answered then (a
    // failure set with failNext, the power manager away). An answer of kNotResponding leaves the
    // power manager not answering, without its leaving the bus: isAvailable() reads false until
    // a call is answered again.
    void setAnswersHeld(bool held);
    void releaseAnswers(ReturnCode code = kSuccess);

    // Inspection.
    QList<Assertion> liveAssertions() const;
    QList<Assertion> assertionsOf(qint64 pid) const;
    std::optional<Assertion> assertion(AssertionId id) const;
    QList<RecordedCall> calls() const;
    QList<RecordedCall> calls(Call call) const;
    void clearCalls();

    static constexpr const char* kUserActivityType = "UserIsActive";

private:
    std::optional<ReturnCode> takeFailure(Call call);
    AssertionId insert(qint64 pid, const QString& type, quint32 level, const QString& name);
    // What a creation answers now; on success the assertion is in the table under `id`.
    ReturnCode answerCreation(AssertionId id, const QString& type, quint32 level, const QString& name);
    ReturnCode record(RecordedCall call);

    mutable std::recursive_mutex m_mutex;
    qint64 m_ownPID;
    const Clock& m_clock;
    AssertionId m_nextId = 100;
    QList<Assertion> m_assertions; // in creation order
    QHash<Call, ReturnCode> m_failures;
    bool m_available = true;
    // An answer ran out of time and no call has been answered since.
    bool m_notAnswering = false;
    bool m_answersHeld = false;
    struct Pending {
        AssertionId id;
        QString type;
        quint32 level;
        QString name;
    };
    QList<Pending> m_pending;
    std::function<void(AssertionId, ReturnCode)> m_onAssertionAnswered;
    bool m_displayServiceAvailable = true;
    std::function<void()> m_onDisplayServiceAppeared;
    std::function<void()> m_onDisplayHoldChanged;
    bool m_userActivityLasts = false;
    std::function<void()> m_onPowerManagerChanged;
    bool m_hasRawTable = false;
    std::optional<QVariant> m_rawTable;
    QList<RecordedCall> m_calls;
};

} // namespace quelvar
