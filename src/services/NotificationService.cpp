#include "services/NotificationService.h"

#include "foundation/ForeignText.h"
#include "foundation/LocalizedText.h"
#include "foundation/MainThread.h"
#include "foundation/UserDefaults.h"
#include "platform/Platform.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace quelvar {

namespace {

// Notices that answer the same question, each by its identifier; a notice may answer two.
const QList<QStringList>& matters()
{
    static const QList<QStringList> matters{
        // Whether the machine is kept awake now: a stop, a refusal, a warning of a stop, the end
        // of a timed session, a failure to hold, and a session that came back.
        {QStringLiteral("battery-soft-limit"), QStringLiteral("battery-hard-limit"), QStringLiteral("battery-predictive"),
         QStringLiteral("battery-denied"), QStringLiteral("battery-resumed"), QStringLiteral("thermal-resumed"),
         QStringLiteral("timer-expired"), QStringLiteral("timer-finished"), QStringLiteral("assertion-failure")},
        // How hot the machine is.
        {QString(NotificationService::thermalThrottleIdentifier), QStringLiteral("thermal-resumed")},
        // How far a battery emergency has gone: blockers to quit, the sleep, a sleep that stalled.
        {QString(NotificationService::emergencyTerminatedIdentifier), QString(NotificationService::emergencySleepIdentifier),
         QStringLiteral("emergency-stalled")},
    };
    return matters;
}

} // namespace

NotificationService::NotificationService(const Platform& platform, QObject* parent)
    : QObject(parent)
    , m_notifications(*platform.notifications)
    , m_urlOpener(*platform.urlOpener)
{
}

NotificationService::NotificationService(const Platform& platform, UserDefaults& defaults, QObject* parent)
    : NotificationService(platform, parent)
{
    m_defaults = &defaults;
}

NotificationService::~NotificationService()
{
    if (m_handlesResponses) {
        m_notifications.setResponseHandler({});
        m_notifications.setAuthorizationChangeHandler({});
        m_notifications.setDeliveredChangeHandler({});
    }
}

QList<NotificationCategory> NotificationService::categories()
{
    using Option = NotificationAction::Option;
    return {
        {QString(guardianReminderCategory),
         {{QString(guardianContinueAction), L(QStringLiteral("notification.guardian_continue")), Option::none},
          {QString(guardianDeactivateAction), L(QStringLiteral("notification.guardian_deactivate")), Option::destructive}}},
        {QString(lowPowerSuggestionCategory),
         {{QString(openBatterySettingsAction), L(QStringLiteral("notification.lpm_suggestion.action_open")), Option::foreground}}},
        {QString(noTrayCategory), {{QString(noTrayDismissAction), L(QStringLiteral("onboarding.dismiss")), Option::none}}},
    };
}

void NotificationService::setup()
{
    closeLeftovers();
    if (m_defaults)
        m_notifications.setDeliveredChangeHandler([this] { storeShownNotifications(); });
    m_notifications.setResponseHandler([this](const NotificationResponse& response, std::function<void()> completion) {
        didReceive(response, completion);
    });
    m_notifications.setAuthorizationChangeHandler([this] { requestAuthorization(); });
    m_handlesResponses = true;
    registerCategories();
    requestAuthorization();

    m_languageObservation = NotificationObservation(NotificationCenter::shared(),
        NotificationCenter::shared().addObserver(QString::fromLatin1(Localization::languageChanged),
                                                 [this](const Notification&) { registerCategories(); }));

    // Their buttons would reach nobody once the program is gone.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &NotificationService::removeShownNotifications);
}

void NotificationService::closeLeftovers()
{
    if (!m_defaults)
        return;
    const QString key(shownNotificationsKey);
    const std::optional<QStringList> handles = m_defaults->stringArray(key);
    if (handles && !handles->isEmpty()) {
        m_log.info("Closing the notifications an earlier run left on the screen: %{public}ld", static_cast<long>(handles->size()));
        m_notifications.removeLeftovers(*handles);
    }
    // Also a value of another type: what it named cannot be found any more.
    if (m_defaults->contains(key))
        m_defaults->remove(key);
}

void NotificationService::storeShownNotifications()
{
    const QString key(shownNotificationsKey);
    const QStringList handles = m_notifications.deliveredHandles();
    if (handles.isEmpty()) {
        if (m_defaults->contains(key))
            m_defaults->remove(key);
    } else if (m_defaults->stringArray(key) != handles) {
        m_defaults->setStringArray(key, handles);
    }
}

void NotificationService::removeShownNotifications()
{
    m_notifications.removeAllDelivered();
    // The quit may already have written the settings, and the event loop takes no more turns.
    if (m_defaults)
        m_defaults->flush();
}

void NotificationService::requestAuthorization()
{
    // Answers may overtake each other when a server comes and goes quickly.
    const quint64 request = ++m_authorizationRequests;
    const QPointer<NotificationService> guard(this);
    const Logger log = m_log;
    m_notifications.requestAuthorization([guard, log, request](bool granted, const std::optional<QString>& error) {
        if (error)
            log.error("Notification authorization failed: %s", *error);
        else if (!granted)
            log.info("Notification authorization denied by user — using fallback status messages");
        const bool authorized = granted && !error;
        MainThread::post([guard, authorized, request] {
            NotificationService* service = guard.data();
            if (service && service->m_authorizationRequests == request)
                service->setAuthorized(authorized);
        });
    });
}

void NotificationService::registerCategories()
{
    m_notifications.setNotificationCategories(categories());
}

void NotificationService::setAuthorized(bool authorized)
{
    m_isAuthorized = authorized;
    if (std::exchange(m_authorizationKnown, true))
        return;
    for (const Notice& notice : std::exchange(m_held, {}))
        deliver(notice);
}

void NotificationService::send(const QString& id, const QString& title, const QString& body, const QString& categoryIdentifier)
{
    if (!MainThread::isCurrent()) {
        // The permission, the status message and the notification centre (its calls and their
        // replies) all belong to the main thread.
        MainThread::post(this, [this, id, title, body, categoryIdentifier] { send(id, title, body, categoryIdentifier); });
        return;
    }
    const Notice notice{id, ForeignText::forNotice(title, kLongestText), ForeignText::forNotice(body, kLongestText),
                        categoryIdentifier};
    if (!m_authorizationKnown) {
        // Sending it to the menu now would lose it where a server runs and has not answered yet.
        // A later notice of an identifier, or of its matter, replaces the earlier, and is the
        // later to go.
        const QStringList superseded = supersededBy(id);
        m_held.removeIf([&](const Notice& held) { return held.id == id || superseded.contains(held.id); });
        m_held.append(notice);
        return;
    }
    deliver(notice);
}

void NotificationService::deliver(const Notice& notice)
{
    const QString& id = notice.id;
    const QString& shownBody = notice.body;
    if (!m_isAuthorized) {
        // Not shown: the menu shows the text instead, from the next turn of the event loop on.
        MainThread::post(this, [this, id, shownBody] { setLastStatusMessage(id, shownBody); });
        return;
    }
    if (const QStringList superseded = supersededBy(id); !superseded.isEmpty())
        m_notifications.removeDelivered(superseded);
    const NotificationRequest request{id, notice.title, shownBody, notice.categoryIdentifier, true};
    const QPointer<NotificationService> guard(this);
    const Logger log = m_log;
    m_notifications.add(request, [guard, log, id, shownBody](const std::optional<QString>& error) {
        if (!error)
            return;
        // Not shown after all (the server went away, or refused it): the menu has the text.
        log.error("Failed to deliver notification '%s': %s", id, *error);
        MainThread::post([guard, id, shownBody] {
            if (NotificationService* service = guard.data())
                service->setLastStatusMessage(id, shownBody);
        });
    });
}

void NotificationService::setLastStatusMessage(const QString& id, const QString& message)
{
    m_lastStatusIdentifier = id;
    if (m_lastStatusMessage == message)
        return;
    m_lastStatusMessage = message;
    Q_EMIT lastStatusMessageChanged();
}

void NotificationService::clearLastStatusMessage()
{
    m_lastStatusIdentifier.clear();
    if (!m_lastStatusMessage)
        return;
    m_lastStatusMessage.reset();
    Q_EMIT lastStatusMessageChanged();
}

void NotificationService::sendThermalThrottle(ThermalState state)
{
    QString name;
    switch (state) {
    case ThermalState::nominal:
        name = L(QStringLiteral("thermal.nominal"));
        break;
    case ThermalState::fair:
        name = L(QStringLiteral("thermal.fair"));
        break;
    case ThermalState::serious:
        name = L(QStringLiteral("thermal.serious"));
        break;
    case ThermalState::critical:
        name = L(QStringLiteral("thermal.critical"));
        break;
    default:
        name = QStringLiteral("?");
        break;
    }
    send(QString(thermalThrottleIdentifier), L(QStringLiteral("notification.thermal_throttle.title")),
         L(QStringLiteral("notification.thermal_throttle.body"), name));
}

QStringList NotificationService::supersededBy(const QString& id)
{
    QStringList superseded;
    for (const QStringList& matter : matters()) {
        if (!matter.contains(id))
            continue;
        for (const QString& other : matter) {
            if (other != id && !superseded.contains(other))
                superseded.append(other);
        }
    }
    return superseded;
}

QString NotificationService::formatNames(const QStringList& names)
{
    constexpr qsizetype shown = 3;
    QStringList distinct;
    for (const QString& name : names) {
        const QString safe = ForeignText::forNotice(name, kLongestName);
        if (!safe.isEmpty() && !distinct.contains(safe))
            distinct.append(safe);
    }
    if (distinct.size() <= shown)
        return distinct.join(QStringLiteral(", "));
    return distinct.first(shown).join(QStringLiteral(", ")) + QStringLiteral(" +") + QString::number(distinct.size() - shown);
}

void NotificationService::sendEmergencyBlockersTerminated(const QStringList& names)
{
    send(QString(emergencyTerminatedIdentifier), QString(displayName),
         L(QStringLiteral("notification.emergency_terminated"), formatNames(names)));
}

void NotificationService::sendEmergencySleep(int percent, const QStringList& blockerNames)
{
    send(QString(emergencySleepIdentifier), QString(displayName),
         L(QStringLiteral("notification.emergency_sleep"), percent, formatNames(blockerNames)));
}

void NotificationService::sendNoTray()
{
    send(QString(noTrayIdentifier), QString(displayName), L(QStringLiteral("notification.no_tray")), QString(noTrayCategory));
}

void NotificationService::withdraw(const QString& id)
{
    m_held.removeIf([&](const Notice& held) { return held.id == id; });
    m_notifications.removeDelivered({id});
    // A text that reached the menu in its stead goes too; it is set from a later turn, so a
    // notice sent just before is withdrawn from there as well.
    MainThread::post(this, [this, id] {
        if (m_lastStatusIdentifier == id)
            clearLastStatusMessage();
    });
}

void NotificationService::didReceive(const NotificationResponse& response, const std::function<void()>& completion)
{
    const QString& action = response.actionIdentifier;
    if (action == guardianContinueAction) {
        if (onGuardianContinue)
            onGuardianContinue();
    } else if (action == guardianDeactivateAction) {
        if (onGuardianDeactivate)
            onGuardianDeactivate();
    } else if (action == noTrayDismissAction) {
        if (onHintDismissed)
            onHintDismissed();
    } else if (action == openBatterySettingsAction) {
        if (!m_urlOpener.openURL(QUrl(QString(batterySettingsAddress))))
            m_log.error("Could not open the battery settings");
    }
    if (completion)
        completion();
}

} // namespace quelvar
