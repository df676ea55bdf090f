#pragma once

#include "foundation/Logger.h"
#include "platform/DesktopIntents.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

namespace quelvar {

// A running application on the bus: (id, name), signature "(ss)".
struct DBusRunningApp {
    QString id;
    QString name;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusRunningApp& app);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusRunningApp& app);

// Offers the desktop's requests on a bus, at `objectPath` on the interface `interfaceName`, under
// the bus name `serviceName` (the bundle identifier):
//
//   Activate() -> s                       the answer's text
//   Deactivate() -> s
//   GetStatus() -> b, s                   kept awake, and the answer's text
//   KeepAwakeWhileAppRuns(s id) -> s
//   RunningApps(s text) -> a(ss)          (id, name) of the applications whose name contains the
//                                         text, ignoring case; all of them for ""
//
// While the program cannot take requests, each call fails with the error `notReadyError`, whose
// message is the localised explanation. Texts are in the program's selected language. Main thread
// only; the calls arrive through the connection's event dispatch.
class DBusIntentAdaptor : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.mirtel.app.Intents")

public:
    static constexpr QLatin1StringView serviceName{"com.mirtel.app"};
    static constexpr QLatin1StringView objectPath{"/com/mirtel/app"};
    static constexpr QLatin1StringView interfaceName{"com.mirtel.app.Intents"};
    static constexpr QLatin1StringView notReadyError{"com.mirtel.app.Error.NotReady"};

    DBusIntentAdaptor(const QDBusConnection& connection, DesktopIntents& intents, QObject* parent = nullptr);
    ~DBusIntentAdaptor() override;

    // Both the object and the bus name are taken; failures were logged.
    bool isRegistered() const { return m_registered; }

public Q_SLOTS:
    Q_SCRIPTABLE QString Activate();
    Q_SCRIPTABLE QString Deactivate();
    Q_SCRIPTABLE bool GetStatus(QString& text);
    Q_SCRIPTABLE QString KeepAwakeWhileAppRuns(const QString& id);
    Q_SCRIPTABLE QList<quelvar::DBusRunningApp> RunningApps(const QString& text);

private:
    // Why the bus name was not granted, for the log line that says so.
    QString whyNameIsNotOwned() const;
    // The answer's text; a refusal becomes the call's error reply.
    QString reply(const DesktopIntents::Answer& answer);

    QDBusConnection m_connection;
    DesktopIntents& m_intents;
    bool m_registered = false;
    bool m_ownsName = false;
    Logger m_log{QStringLiteral("Intents")};
};

} // namespace quelvar

Q_DECLARE_METATYPE(quelvar::DBusRunningApp)
