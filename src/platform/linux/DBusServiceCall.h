#pragma once

#include "foundation/Logger.h"
#include "platform/PowerAssertions.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QString>

#include <atomic>
#include <functional>

class QDBusPendingCall;
class QObject;

namespace quelvar {

// How long a blocking call to one service may keep the calling thread, shared by every caller of
// that service on the same connection: once a call to it ran out of time, every caller asks it with
// the short limit until it answers one call again (a blocking one or one whose answer came later).
// So a hung daemon costs the main thread one long wait per outage, not one per caller. Safe from
// any thread.
class DBusServiceTimeout {
public:
    // Long enough for a busy daemon, short enough that a hung one does not freeze the menu.
    static constexpr int kTimeoutMs = 3000;
    // The limit while the service is hung. Calls are made on the main thread, which answers the
    // desktop's status requests and the menu.
    static constexpr int kHungTimeoutMs = 250;

    // The limit for the next blocking call to `service` on `bus`.
    static int limit(const QDBusConnection& bus, const QString& service);
    static bool isHung(const QDBusConnection& bus, const QString& service);
    // Notes how a call to `service` ended. True when this reply is the one that made the service
    // count as hung, so that the caller says so once.
    static bool note(const QDBusConnection& bus, const QString& service, const QDBusMessage& reply);
    // Whether the reply says the call ran out of time (its limit passed, here or at the bus
    // daemon). A service that left the bus without answering has ended the call: that is no
    // timeout, and no later answer can come.
    static bool ranOutOfTime(const QDBusMessage& reply);
    // Whether the reply is the bus daemon's word that the service left without answering.
    static bool recipientLeft(const QDBusMessage& reply);
    // A blocking call with the limit `message`'s service has now, noted.
    static QDBusMessage call(const QDBusConnection& bus, const QDBusMessage& message);
    // The same without waiting: `then` receives the reply, noted, on `context`'s thread, and never
    // once `context` is gone. The full limit applies, as nobody waits for the answer.
    static void callLater(const QDBusConnection& bus, const QDBusMessage& message, QObject* context,
                          std::function<void(const QDBusMessage&)> then);
    // For a request whose effect may land after its limit (a hold granted or a profile set once a
    // slow authorization came through): `then` receives the answer that comes within `limitMs`,
    // or, once that has passed, a NoReply error that says the outcome is not known yet; `late` then
    // receives the real answer when it comes (within kLateAnswerLimitMs). With `waitHere` the
    // calling thread waits out the limit, turning no event loop; otherwise `then` is called later.
    // Answers reach `context`'s thread, and never once `context` is gone.
    static void callSettling(const QDBusConnection& bus, const QDBusMessage& message, int limitMs, bool waitHere,
                             QObject* context, std::function<void(const QDBusMessage&)> then,
                             std::function<void(const QDBusMessage&)> late);
    // How long an answer that came too late is still listened for: an authorization dialog may
    // keep a request for that long.
    static constexpr int kLateAnswerLimitMs = 600000;
    // The same for a call already sent (`pending`, to `service`).
    static void whenAnswered(const QDBusConnection& bus, const QString& service, const QDBusPendingCall& pending,
                             QObject* context, std::function<void(const QDBusMessage&)> then);
};

// Calls the methods of one D-Bus service for the power-assertion adapters and turns what goes
// wrong into the power manager's failure codes, so the core reports a missing logind the way it
// reports a refused assertion. A service that cannot be reached is logged once per outage, not
// once per call; one that lets a call run out of time is asked with a short limit until it
// answers again, by this caller and every other (DBusServiceTimeout). Safe from any thread.
class DBusServiceCall {
public:
    // The power manager's failure codes the adapters answer with, besides those every adapter
    // shares (PowerAssertions::kBadArgument, kNotResponding).
    static constexpr PowerAssertions::ReturnCode kError = qint32(0xE00002BC);
    static constexpr PowerAssertions::ReturnCode kNotPermitted = qint32(0xE00002C1);

    static constexpr int kTimeoutMs = DBusServiceTimeout::kTimeoutMs;
    static constexpr int kHungTimeoutMs = DBusServiceTimeout::kHungTimeoutMs;

    // `displayName` names the service in the log ("logind"); `consequence` says what its absence
    // means for the user ("the machine cannot be kept awake").
    DBusServiceCall(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                    const QString& displayName, const QString& consequence);

    // Calls `method`; on success `reply` holds the answer, checked against `replySignature` (a
    // reply of another shape is logged and fails with kError).
    PowerAssertions::ReturnCode call(const QString& method, const QVariantList& arguments,
                                     const QString& replySignature, QDBusMessage& reply) const;
    // The same without waiting, with the full limit: `then` receives the code and the reply on
    // `context`'s thread, and never once `context` is gone.
    void callLater(const QString& method, const QVariantList& arguments, const QString& replySignature, QObject* context,
                   std::function<void(PowerAssertions::ReturnCode, const QDBusMessage&)> then) const;
    // What `reply` to `method`, made with `limit`, means, noted and logged as the calls do; also
    // for a reply made up for a call that was not sent.
    PowerAssertions::ReturnCode answer(const QString& method, int limit, const QDBusMessage& reply,
                                       const QString& replySignature) const;

    static PowerAssertions::ReturnCode returnCodeFor(QDBusError::ErrorType error);
    // The bus's own question whether `service` has an owner now, for a call that must not block.
    static QDBusMessage nameHasOwnerRequest(const QString& service);

private:
    QDBusMessage request(const QString& method, const QVariantList& arguments) const;
    void noteFailure(const QDBusError& error) const;

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    QString m_interface;
    QString m_displayName;
    QString m_consequence;
    Logger m_log{QStringLiteral("PowerAssertions")};
    // Whether the outage under way has been logged; the next success clears it.
    mutable std::atomic<bool> m_outageLogged{false};
};

} // namespace quelvar
