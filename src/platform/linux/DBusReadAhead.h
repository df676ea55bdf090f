#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>

#include <optional>

namespace quelvar {

// A read the launch is about to make, asked for early: the service answers while the program goes on
// with the rest of its start, and the first blocking call for the same message takes that answer
// instead of asking again. An answer is taken once, and only while it is fresh: a later read asks the
// service, so nothing older than a moment is ever used. Main thread only.
class DBusReadAhead {
public:
    // How long an early answer stands in for a read.
    static constexpr qint64 kFreshMs = 2000;

    // Sends `message` now.
    void send(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs);
    // The reply to `message` on `bus`: the early answer when one was asked for this very message and
    // is fresh (waiting for it if it is still on its way), else a blocking call made now, within
    // `timeoutMs` and the limit the service has now (DBusServiceTimeout).
    QDBusMessage call(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs);
    // The same for a reading the launch may not wait on long: an early answer still on its way
    // is waited for at most `patienceMs` and is then absent, as it is left to come later.
    std::optional<QDBusMessage> callWithin(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs, int patienceMs);
    // The same for a reader that does not wait: the early call when it is this very message and
    // fresh, answered or not, else one sent now.
    QDBusPendingCall asyncCall(const QDBusConnection& bus, const QDBusMessage& message, int timeoutMs);

private:
    // The early call, taken once, when it was sent for `message` and is still fresh.
    std::optional<QDBusPendingCall> takeEarly(const QDBusMessage& message);

    std::optional<QDBusPendingCall> m_pending;
    QDBusMessage m_request;
    QElapsedTimer m_sent;
};

} // namespace quelvar
