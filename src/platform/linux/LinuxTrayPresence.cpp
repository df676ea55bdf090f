/*
 * Merges two sources into one tray state: the XEmbed tray, which wins when it is there, and the
 * bus's word on a StatusNotifier host. Watcher signals and owner changes start a numbered property
 * read, whose answer goes through answered() and setStatusNotifierHost() to update(). That is the
 * one place where m_state changes and changed() is emitted.
 */
#include "platform/linux/LinuxTrayPresence.h"

#include "platform/linux/XEmbedTrayColors.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace quelvar {

namespace {

constexpr int kCallTimeoutMs = 5000;

} // namespace

LinuxTrayPresence::LinuxTrayPresence(const QDBusConnection& sessionBus, const XEmbedTrayColors* xembedTray, QObject* parent)
    : TrayPresence(parent)
    , m_bus(sessionBus)
    , m_xembedTray(xembedTray)
{
    if (m_xembedTray)
        connect(m_xembedTray, &XEmbedTrayColors::changed, this, &LinuxTrayPresence::update);
    // Takes in an XEmbed tray that is already there, so state() is right before the bus has
    // answered.
    update();
    if (!m_bus.isConnected()) {
        // Without a bus no answer will come to end the unknown state, so it is settled here;
        // follow() is not queued and isFollowing() stays false.
        setStatusNotifierHost(State::absent);
        return;
    }
    readHostRegistered();
    QMetaObject::invokeMethod(this, &LinuxTrayPresence::follow, Qt::QueuedConnection);
}

void LinuxTrayPresence::follow()
{
    if (m_following)
        return;
    m_following = true;
    const QString watcher = QString::fromLatin1(kWatcher);
    // Every signal of the watcher in one subscription (one hop to the bus, not one per signal);
    // handleWatcherSignal picks the host's.
    if (!m_bus.connect(watcher, QString::fromLatin1(kWatcherPath), watcher, QString(), this, SLOT(handleWatcherSignal(QDBusMessage))))
        m_log.error("Cannot follow the StatusNotifierWatcher's hosts: %s", m_bus.lastError().message());
    auto* const owners = new QDBusServiceWatcher(watcher, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this, [this](const QString&, const QString&, const QString& owner) {
        if (owner.isEmpty()) {
            // Outdates a read still under way: if read 3 is pending, m_reads becomes 4 and a late
            // "true" from the watcher that left is dropped in answered().
            ++m_reads;
            setStatusNotifierHost(State::absent);
        } else {
            readHostRegistered();
        }
    });
    // A host that came or went between the first reading and the subscription.
    readHostRegistered();
}

void LinuxTrayPresence::handleWatcherSignal(const QDBusMessage& message)
{
    const QString member = message.member();
    if (member == QLatin1String("StatusNotifierHostRegistered") || member == QLatin1String("StatusNotifierHostUnregistered"))
        readHostRegistered();
}

void LinuxTrayPresence::readHostRegistered()
{
    const QString watcher = QString::fromLatin1(kWatcher);
    QDBusMessage message = QDBusMessage::createMethodCall(watcher, QString::fromLatin1(kWatcherPath),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const quint64 read = ++m_reads;
    auto* const call = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kCallTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, read] {
        // Deleted later, not here, because the call object is still emitting finished().
        call->deleteLater();
        answered(*call, read);
    });
}

void LinuxTrayPresence::answered(const QDBusPendingCall& call, quint64 read)
{
    if (read != m_reads)
        return;
    const QDBusMessage reply = call.reply();
    // No watcher (the usual answer where no such panel runs) or one that does not answer: no host.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        setStatusNotifierHost(State::absent);
        return;
    }
    // A reply without arguments, or with one that is no variant, gives an invalid QVariant, which
    // the type check catches instead of reading it as false.
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    if (value.metaType() != QMetaType::fromType<bool>()) {
        m_log.error("The StatusNotifierWatcher's host-registered property is not a boolean (%s); no host is taken to be there",
                    QString::fromLatin1(value.metaType().name()));
        setStatusNotifierHost(State::absent);
        return;
    }
    setStatusNotifierHost(value.toBool() ? State::present : State::absent);
}

void LinuxTrayPresence::setStatusNotifierHost(State state)
{
    m_statusNotifierHost = state;
    update();
}

void LinuxTrayPresence::update()
{
    // Without an XEmbed tray the bus's state stands as it is, unknown included.
    const State state = m_xembedTray && m_xembedTray->hasTray() ? State::present : m_statusNotifierHost;
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}

} // namespace quelvar
