/*
 * Answers method calls from the bus by passing them to the DesktopIntents it was given. The
 * constructor registers the types, then the object, then the bus name, so that whoever sees the
 * name appear finds the object already there. Answers with a text go through reply(), which looks
 * up the text and turns a refusal into a D-Bus error. The destructor withdraws the object and
 * gives up the name if it was granted.
 */
#include "platform/linux/DBusIntentAdaptor.h"

#include "foundation/LocalizedText.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>

namespace quelvar {

// The order of the fields must match operator>>. Both are strings, so swapping them on one side
// would leave the signature "(ss)" intact and go unnoticed.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusRunningApp& app)
{
    argument.beginStructure();
    argument << app.id << app.name;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusRunningApp& app)
{
    argument.beginStructure();
    argument >> app.id >> app.name;
    argument.endStructure();
    return argument;
}

DBusIntentAdaptor::DBusIntentAdaptor(const QDBusConnection& connection, DesktopIntents& intents, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
    , m_intents(intents)
{
    // Qt can only marshal registered types, and the list needs its own registration to travel as
    // a(ss).
    qDBusRegisterMetaType<DBusRunningApp>();
    qDBusRegisterMetaType<QList<DBusRunningApp>>();
    if (!m_connection.isConnected()) {
        m_log.error("Requests from the desktop are not offered: no bus connection");
        return;
    }
    // The interface has no properties; exported all the same, so that the standard Properties
    // calls (GetAll) know the interface that the methods answer on.
    const bool objectRegistered = m_connection.registerObject(QString(objectPath), this,
        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableProperties);
    if (!objectRegistered)
        m_log.error("Requests from the desktop are not offered: %{public}s is taken", QString(objectPath));
    // Another program holding the name (an older copy of this one) keeps it; ours then answers
    // at its unique name only.
    m_ownsName = m_connection.registerService(QString(serviceName));
    // The object stays exported without the name, but isRegistered() then reports false.
    if (!m_ownsName)
        m_log.error("Cannot own the bus name %{public}s: %{public}s", QString(serviceName), whyNameIsNotOwned());
    m_registered = objectRegistered && m_ownsName;
}

DBusIntentAdaptor::~DBusIntentAdaptor()
{
    if (!m_connection.isConnected())
        return;
    m_connection.unregisterObject(QString(objectPath));
    if (m_ownsName)
        m_connection.unregisterService(QString(serviceName));
}

QString DBusIntentAdaptor::whyNameIsNotOwned() const
{
    // A name that another connection holds is refused without an error: say who holds it.
    QDBusConnectionInterface* const bus = m_connection.interface();
    const QString name(serviceName);
    if (const QDBusReply<QString> owner = bus ? bus->serviceOwner(name) : QDBusReply<QString>(); owner.isValid()) {
        // The holder can leave the bus between the two queries; the message then does without the
        // pid.
        const QDBusReply<uint> pid = bus->servicePid(name);
        return pid.isValid() ? QStringLiteral("another program holds it (%1, pid %2)").arg(owner.value()).arg(pid.value())
                             : QStringLiteral("another program holds it (%1)").arg(owner.value());
    }
    const QDBusError error = m_connection.lastError();
    return error.isValid() ? error.message() : QStringLiteral("the bus refused it");
}

QString DBusIntentAdaptor::reply(const DesktopIntents::Answer& answer)
{
    const QString text = L(answer.textKey);
    // After sendErrorReply() Qt does not send the slot's return value, so the caller gets the
    // error alone. A direct call from within the program has no message to answer and gets just
    // the text.
    if (answer.refused && calledFromDBus())
        sendErrorReply(QString(notReadyError), text);
    return text;
}

QString DBusIntentAdaptor::Activate()
{
    return reply(m_intents.activate());
}

QString DBusIntentAdaptor::Deactivate()
{
    return reply(m_intents.deactivate());
}

// Qt sends the return value first and the reference parameter after it, which makes the reply (b,
// s). An answer without a value counts as not awake; for a refusal the error replaces both.
bool DBusIntentAdaptor::GetStatus(QString& text)
{
    const DesktopIntents::Answer answer = m_intents.status();
    text = reply(answer);
    return answer.value.value_or(false);
}

QString DBusIntentAdaptor::KeepAwakeWhileAppRuns(const QString& id)
{
    return reply(m_intents.keepAwakeWhileAppRuns(id));
}

QList<DBusRunningApp> DBusIntentAdaptor::RunningApps(const QString& text)
{
    QList<DBusRunningApp> apps;
    // An empty result goes out as an empty array, not as an error.
    for (const DesktopIntents::App& app : m_intents.runningApps(text))
        apps.append({app.id, app.name});
    return apps;
}

} // namespace quelvar
