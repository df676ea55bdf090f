/*
 * Answers questions about the lid and sleep from logind's manager object and tells listeners when
 * to ask again. `property` waits for its answer and `requestProperty` delivers it later; both use
 * the same requests and parsers, so they agree on the result. The sleep-disable key is not read
 * here but passed to the `SleepDisableState` given at construction. Change notices carry no
 * values: `interestMessage` just says that something may have changed, and the listener reads the
 * property anew. `addInterestNotification` has to be called for notices to start, and its
 * subscriptions are made later from the event loop.
 */
#include "platform/linux/LogindRootPowerDomain.h"

#include "platform/SleepDisableState.h"
#include "platform/linux/DBusServiceCall.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace quelvar {

namespace {

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString propertiesChanged = QStringLiteral("PropertiesChanged");
// logind does not announce every change of "LidClosed"; UPower follows the same switch and does.
const QString upowerService = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString lidClosed = QStringLiteral("LidClosed");
constexpr int callTimeoutMs = 3000;

// Other lid actions, such as "ignore", "lock" or "poweroff", do not count as sleep.
bool isSleepAction(const QString& action)
{
    return action == QLatin1StringView("suspend") || action == QLatin1StringView("hibernate")
        || action == QLatin1StringView("hybrid-sleep") || action == QLatin1StringView("suspend-then-hibernate")
        || action == QLatin1StringView("sleep");
}

// The type is checked first because `toBool` would also take a non-empty text such as "yes" for
// true. A property missing from the map is invalid and gives false.
bool isTrue(const QVariant& value)
{
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

LogindRootPowerDomain::LogindRootPowerDomain(QDBusConnection connection, const SleepDisableState& sleepDisable, QObject* parent)
    : RootPowerDomain(parent)
    , m_connection(std::move(connection))
    , m_sleepDisable(sleepDisable)
{
}

bool LogindRootPowerDomain::isPresent()
{
    if (!m_connection.isConnected())
        return false;
    const QDBusMessage reply = m_presenceReadAhead.call(m_connection, presenceRequest(), callTimeoutMs);
    // An error, an empty reply and a plain "no owner" all count as absent.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() && reply.arguments().first().toBool();
}

QDBusMessage LogindRootPowerDomain::presenceRequest()
{
    return DBusServiceCall::nameHasOwnerRequest(QString::fromLatin1(kService));
}

// Waits for the answer. An unknown key and a value that could not be read both come back absent.
std::optional<QVariant> LogindRootPowerDomain::property(const QString& key)
{
    if (key == QLatin1StringView(kClamshellStateKey))
        return managerProperty(lidClosed);
    if (key == QLatin1StringView(kClamshellCausesSleepKey))
        return lidSwitchSleepsValue(managerProperties());
    if (key == QLatin1StringView(kSleepDisabledKey)) {
        const std::optional<bool> disabled = m_sleepDisable.isSleepDisabled();
        // The unknown state is passed on as absent; turning it into false would claim that sleep
        // is enabled.
        return disabled ? std::optional<QVariant>(*disabled) : std::nullopt;
    }
    return std::nullopt;
}

// logind picks the docked action while docked, the external-power action when one is set and the
// machine is on external power, and the plain action otherwise.
std::optional<bool> LogindRootPowerDomain::lidSwitchSleeps(const QVariantMap& manager)
{
    // With "suspend" here, "ignore" for external power, the machine plugged in and not docked, the
    // result is false. Were the external-power action empty, "suspend" would stay and the result
    // would be true. While docked the docked action replaces this one even if it is missing, and
    // the result is then absent.
    QVariant action = manager.value(QStringLiteral("HandleLidSwitch"));
    const QVariant externalPowerAction = manager.value(QStringLiteral("HandleLidSwitchExternalPower"));
    if (isTrue(manager.value(QStringLiteral("Docked"))))
        action = manager.value(QStringLiteral("HandleLidSwitchDocked"));
    else if (isTrue(manager.value(QStringLiteral("OnExternalPower"))) && externalPowerAction.typeId() == QMetaType::QString
             && !externalPowerAction.toString().isEmpty())
        action = externalPowerAction;
    if (action.typeId() != QMetaType::QString)
        return std::nullopt;
    return isSleepAction(action.toString());
}

// Returns 0 once the subscription is queued or was queued before, and otherwise a D-Bus error code
// that is not zero. As the bus is asked later, 0 does not tell whether logind could be followed; a
// failure there goes to the log.
qint32 LogindRootPowerDomain::addInterestNotification()
{
    if (m_registered)
        return 0;
    if (!m_connection.isConnected()) {
        const QDBusError error = m_connection.lastError();
        m_log.debug("Cannot follow logind: %{public}s", error.message());
        // A connection that is down without a recorded error would give the code for "no error",
        // which callers would take for success, so a general failure stands in.
        return error.isValid() ? static_cast<qint32>(error.type()) : static_cast<qint32>(QDBusError::Failed);
    }
    // Set before `follow` has run, so that a second call in the meantime does not queue it again.
    m_registered = true;
    // Each subscription is a blocking hop to the bus: the launch does not wait for them.
    QMetaObject::invokeMethod(this, &LogindRootPowerDomain::follow, Qt::QueuedConnection);
    return 0;
}

void LogindRootPowerDomain::follow()
{
    if (m_following)
        return;
    // One slot serves both services. Its argument types have to match those of the
    // `PropertiesChanged` signal, and the name is looked up at run time: a renamed slot still
    // compiles and fails at `connect`.
    const char* slot = SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList));
    if (!m_connection.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), propertiesInterface,
                              propertiesChanged, this, slot)) {
        m_log.error("Cannot follow logind, so the lid is not followed: %{public}s", m_connection.lastError().message());
        return;
    }
    // Best effort: without UPower, logind's own notices remain.
    m_connection.connect(upowerService, upowerPath, propertiesInterface, propertiesChanged, this, slot);
    // Reached once logind's subscription stands, whatever became of UPower's.
    m_following = true;
    // A change between the reading before the subscription and the subscription.
    Q_EMIT interestMessage();
}

// The arguments are ignored, so a change of any property on the two watched objects prompts a new
// reading, not just one of the lid. Listeners have to cope with notices after which nothing
// differs.
void LogindRootPowerDomain::handlePropertiesChanged(const QString&, const QVariantMap&, const QStringList&)
{
    Q_EMIT interestMessage();
}

QDBusMessage LogindRootPowerDomain::managerPropertyRequest(const QString& name)
{
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                  propertiesInterface, QStringLiteral("Get"));
    message.setArguments({QString::fromLatin1(kManagerInterface), name});
    return message;
}

// Sent without waiting, so that `isPresent` and the first lid reading find their answers on the
// way. The two requests have a holder apiece, and taking one answer leaves the other in place.
void LogindRootPowerDomain::readAhead()
{
    m_presenceReadAhead.send(m_connection, presenceRequest(), callTimeoutMs);
    m_readAhead.send(m_connection, managerPropertyRequest(lidClosed), callTimeoutMs);
}

void LogindRootPowerDomain::requestProperty(const QString& key, std::function<void(std::optional<QVariant>)> done)
{
    if (key == QLatin1StringView(kSleepDisabledKey)) {
        // `this` is the context here and in the calls below, so an answer arriving after this
        // object is gone reaches nobody.
        m_sleepDisable.requestSleepDisabled(this, [done = std::move(done)](std::optional<bool> disabled) {
            done(disabled ? std::optional<QVariant>(*disabled) : std::nullopt);
        });
        return;
    }
    if (key == QLatin1StringView(kClamshellCausesSleepKey) && m_connection.isConnected()) {
        DBusServiceTimeout::callLater(m_connection, managerPropertiesRequest(), this,
                                      [this, done = std::move(done)](const QDBusMessage& reply) {
            done(lidSwitchSleepsValue(managerPropertiesValue(reply)));
        });
        return;
    }
    // Unknown keys, and logind's own keys while the bus is not connected, are left to the base
    // class.
    if (key != QLatin1StringView(kClamshellStateKey) || !m_connection.isConnected()) {
        RootPowerDomain::requestProperty(key, std::move(done));
        return;
    }
    // The launch's first reading takes the answer asked for early.
    const QDBusMessage request = managerPropertyRequest(lidClosed);
    DBusServiceTimeout::whenAnswered(m_connection, request.service(), m_readAhead.asyncCall(m_connection, request, callTimeoutMs),
                                     this, [this, done = std::move(done)](const QDBusMessage& reply) {
        done(managerPropertyValue(lidClosed, reply));
    });
}

std::optional<QVariant> LogindRootPowerDomain::managerProperty(const QString& name)
{
    return managerPropertyValue(name, m_readAhead.call(m_connection, managerPropertyRequest(name), callTimeoutMs));
}

// Turns the reply to a `Get` into its value, for the waiting and the later reading alike; `name`
// is there for the log.
std::optional<QVariant> LogindRootPowerDomain::managerPropertyValue(const QString& name, const QDBusMessage& reply)
{
    // An empty argument list has to be ruled out before `first()` is used, as that needs at least
    // one element.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        m_log.debug("%{public}s unreadable: %{public}s", name, reply.errorMessage());
        return std::nullopt;
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// `GetAll` brings the docked state, the external-power state and the three lid actions in one
// answer. Separate reads could mix values from before and after a change.
QDBusMessage LogindRootPowerDomain::managerPropertiesRequest()
{
    auto message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                  propertiesInterface, QStringLiteral("GetAll"));
    message.setArguments({QString::fromLatin1(kManagerInterface)});
    return message;
}

std::optional<QVariantMap> LogindRootPowerDomain::managerProperties()
{
    return managerPropertiesValue(DBusServiceTimeout::call(m_connection, managerPropertiesRequest()));
}

std::optional<QVariantMap> LogindRootPowerDomain::managerPropertiesValue(const QDBusMessage& reply)
{
    // Qt hands over a map of variants still packed in a `QDBusArgument`. The check keeps a reply
    // of another shape from being unpacked as a map below.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || !reply.arguments().first().canConvert<QDBusArgument>()) {
        m_log.debug("logind manager unreadable: %{public}s", reply.errorMessage());
        return std::nullopt;
    }
    return qdbus_cast<QVariantMap>(reply.arguments().first().value<QDBusArgument>());
}

// Absent for two reasons that the caller cannot tell apart: the manager was unreadable, or the
// action that applies was not text.
std::optional<QVariant> LogindRootPowerDomain::lidSwitchSleepsValue(const std::optional<QVariantMap>& manager)
{
    const std::optional<bool> sleeps = manager ? lidSwitchSleeps(*manager) : std::nullopt;
    return sleeps ? std::optional<QVariant>(*sleeps) : std::nullopt;
}

} // namespace quelvar
