#include "platform/linux/PowerProfilesPowerSaver.h"

#include "foundation/RegularFile.h"
#include "platform/linux/DBusServiceCall.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <utility>

#include <unistd.h>

namespace quelvar {

namespace {

const QString daemonService = QStringLiteral("net.hadess.PowerProfiles");
const QString daemonPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString daemonProperties = QStringLiteral("org.freedesktop.DBus.Properties");
// The longest profile name a record may hold; the daemon's own are a word or two.
constexpr qint64 longestProfileName = 64;
// A profile name and a pid, a line each.
constexpr qint64 longestRecordFile = longestProfileName + 16;

QString failureOf(const QString& what, const QDBusMessage& reply)
{
    return QStringLiteral("%1 failed: %2 (%3)").arg(what, reply.errorMessage(), reply.errorName());
}

bool isDaemonMissing(const QDBusMessage& reply)
{
    return reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.ServiceUnknown")
        || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// Ended without being carried out: the daemon is not there, or left before it answered.
bool isCutOff(const QDBusMessage& reply)
{
    return isDaemonMissing(reply) || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.NoReply")
        || reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.Disconnected");
}

// A profile name as the daemon spells them ("power-saver"); anything else in a record is damage.
bool isDaemonProfileName(const QString& text)
{
    static const QRegularExpression name(QStringLiteral("^[a-z][a-z0-9-]*$"));
    return text.size() <= longestProfileName && name.match(text).hasMatch();
}

QDBusMessage daemonCall(const QString& method, const QVariantList& arguments)
{
    auto message = QDBusMessage::createMethodCall(daemonService, daemonPath, daemonService, method);
    message.setArguments(arguments);
    return message;
}

// The holds ActiveProfileHolds lists under `applicationId`.
int holdsListedFor(const QVariant& holds, QLatin1StringView applicationId)
{
    if (!holds.canConvert<QDBusArgument>())
        return 0;
    int count = 0;
    const auto list = holds.value<QDBusArgument>();
    if (list.currentType() != QDBusArgument::ArrayType)
        return 0;
    list.beginArray();
    while (!list.atEnd()) {
        QVariantMap hold;
        list >> hold;
        if (hold.value(QStringLiteral("ApplicationId")).toString() == applicationId)
            ++count;
    }
    list.endArray();
    return count;
}

PowerProfilesAnswer answerOf(const QString& what, const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {PowerProfilesAnswer::Kind::accepted, 0, {}};
    if (isCutOff(reply))
        return {PowerProfilesAnswer::Kind::gone, 0, failureOf(what, reply)};
    if (reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.UnknownMethod"))
        return {PowerProfilesAnswer::Kind::unsupported, 0, failureOf(what, reply)};
    return {PowerProfilesAnswer::Kind::refused, 0, failureOf(what, reply)};
}

} // namespace

PowerProfilesPowerSaver::PowerProfilesPowerSaver(QDBusConnection bus, QString recordPath, AtomicFileWriter recordWriter, const Clock& clock)
    : m_bus(std::move(bus))
    , m_recordPath(std::move(recordPath))
    , m_recordWriter(std::move(recordWriter))
    , m_clock(clock)
{
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    m_watcher.setConnection(m_bus);
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) { handleOwnerChanged(oldOwner, newOwner); });
}

PowerProfilesPowerSaver::~PowerProfilesPowerSaver() = default;

void PowerProfilesPowerSaver::follow()
{
    // Each is a blocking hop to the bus itself (never to the daemon), made once.
    if (!m_watcher.watchedServices().isEmpty())
        return;
    m_watcher.addWatchedService(daemonService);
    m_bus.connect(daemonService, daemonPath, daemonProperties, QStringLiteral("PropertiesChanged"), this,
                  SLOT(handlePropertiesChanged(QString, QVariantMap, QStringList)));
}

void PowerProfilesPowerSaver::handleOwnerChanged(const QString& oldOwner, const QString& newOwner)
{
    if (!oldOwner.isEmpty())
        m_loop.daemonLeft();
    if (newOwner.isEmpty())
        return;
    m_loop.daemonArrived();
    heardFromDaemon();
}

void PowerProfilesPowerSaver::listenForAnswer()
{
    if (std::exchange(m_listening, true))
        return;
    read([this](const PowerProfilesReading&) { m_listening = false; });
}

void PowerProfilesPowerSaver::heardFromDaemon()
{
    // Queued, so that a reader told here never runs inside an answer's delivery, and never inside
    // the wait of a switch that blocks.
    if (m_heard)
        QMetaObject::invokeMethod(this, [this] { m_heard(); }, Qt::QueuedConnection);
}

void PowerProfilesPowerSaver::handlePropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    if (interface != daemonService)
        return;
    m_loop.daemonChanged(changed.value(QStringLiteral("ActiveProfile")).toString());
    heardFromDaemon();
}

void PowerProfilesPowerSaver::switchLater(bool enabled, std::function<void(Run)> done)
{
    follow();
    m_loop.want(enabled, std::move(done));
}

PowerProfilesPowerSaver::Run PowerProfilesPowerSaver::switchWaiting(bool enabled)
{
    follow();
    // Switching off while waiting is the quit's: a hold ends with the program anyway, and a profile
    // not put back is put back from its record at the next start.
    const int limit = enabled ? DBusServiceTimeout::limit(m_bus, daemonService) : briefLimitMs;
    const QDeadlineTimer deadline(limit);
    // Shared with the loop, which keeps the callback until the daemon answers, possibly long
    // after this call has returned: it must find the outcome still there, not this frame's stack.
    struct Outcome {
        bool finished = false;
        Run result;
    };
    const auto outcome = std::make_shared<Outcome>(
        Outcome{false, Run{std::nullopt, QStringLiteral("power-profiles-daemon has not answered within %1 ms; what its answer brings "
                                                        "is matched to what is wanted then").arg(limit), true}});
    m_loop.want(enabled, [outcome](const Run& run) {
        if (std::exchange(outcome->finished, true))
            return;
        outcome->result = run;
    });
    driveUntil(deadline, outcome->finished);
    // Whatever comes later reaches nobody here.
    outcome->finished = true;
    return outcome->result;
}

void PowerProfilesPowerSaver::send(const QDBusMessage& message, std::function<void(const QDBusMessage&)> then)
{
    // Listened for as long as the daemon may carry it out; only its leaving ends it sooner.
    QDBusConnection connection(m_bus);
    auto call = std::make_shared<Outstanding>(Outstanding{connection.asyncCall(message, DBusServiceTimeout::kLateAnswerLimitMs), std::move(then)});
    m_outstanding.push_back(call);
    auto* const watcher = new QDBusPendingCallWatcher(call->pending, &m_answers);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, call](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        deliver(call);
    });
}

void PowerProfilesPowerSaver::deliver(const std::shared_ptr<Outstanding>& call)
{
    if (std::exchange(call->delivered, true))
        return;
    m_outstanding.remove(call);
    const QDBusMessage reply = call->pending.reply();
    DBusServiceTimeout::note(m_bus, daemonService, reply);
    if (reply.type() == QDBusMessage::ReplyMessage)
        heardFromDaemon();
    call->then(reply);
}

void PowerProfilesPowerSaver::driveUntil(const QDeadlineTimer& deadline, const bool& finished)
{
    // The bus connection's own thread finishes the pending calls while this one waits.
    while (!finished) {
        bool delivered = false;
        for (const auto& call : std::list<std::shared_ptr<Outstanding>>(m_outstanding)) {
            if (!finished && call->pending.isFinished()) {
                deliver(call);
                delivered = true;
            }
        }
        if (finished || delivered)
            continue;
        if (m_outstanding.empty() || deadline.hasExpired())
            return;
        QThread::msleep(1);
    }
}

void PowerProfilesPowerSaver::read(std::function<void(PowerProfilesReading)> then)
{
    auto request = QDBusMessage::createMethodCall(daemonService, daemonPath, daemonProperties, QStringLiteral("GetAll"));
    request.setArguments({daemonService});
    send(request, [then = std::move(then)](const QDBusMessage& reply) {
        PowerProfilesReading reading;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            reading.status = isDaemonMissing(reply) ? PowerProfilesReading::Status::missing : PowerProfilesReading::Status::failed;
            reading.error = isDaemonMissing(reply) ? QStringLiteral("power-profiles-daemon is not running (%1)").arg(reply.errorName())
                                                    : failureOf(QStringLiteral("power-profiles-daemon GetAll"), reply);
            then(reading);
            return;
        }
        const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
        const QVariant active = properties.value(QStringLiteral("ActiveProfile"));
        if (active.typeId() != QMetaType::QString) {
            reading.error = QStringLiteral("power-profiles-daemon ActiveProfile is not text (%1)").arg(QString::fromLatin1(active.typeName()));
            then(reading);
            return;
        }
        reading.status = PowerProfilesReading::Status::read;
        reading.activeProfile = active.toString();
        reading.ownHolds = holdsListedFor(properties.value(QStringLiteral("ActiveProfileHolds")), holdApplicationId);
        then(reading);
    });
}

void PowerProfilesPowerSaver::holdPowerSaver(std::function<void(PowerProfilesAnswer)> then)
{
    const QDBusMessage request = daemonCall(QStringLiteral("HoldProfile"), {QString(PowerSaverLoop::powerSaverProfile), QString(holdReason),
                                                                              QString(holdApplicationId)});
    send(request, [then = std::move(then)](const QDBusMessage& reply) {
        PowerProfilesAnswer answer = answerOf(QStringLiteral("power-profiles-daemon HoldProfile"), reply);
        if (answer.kind == PowerProfilesAnswer::Kind::accepted) {
            if (reply.signature() != QLatin1StringView("u")) {
                answer = {PowerProfilesAnswer::Kind::refused, 0,
                          QStringLiteral("power-profiles-daemon HoldProfile answered \"%1\" instead of a cookie").arg(reply.signature())};
            } else {
                answer.cookie = reply.arguments().value(0).toUInt();
            }
        }
        then(answer);
    });
}

void PowerProfilesPowerSaver::release(uint cookie, std::function<void(PowerProfilesAnswer)> then)
{
    send(daemonCall(QStringLiteral("ReleaseProfile"), {cookie}), [then = std::move(then)](const QDBusMessage& reply) {
        // The daemon drops every hold when the user picks a profile: nothing is left to release.
        if (reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.InvalidArgs")) {
            then({PowerProfilesAnswer::Kind::accepted, 0, {}});
            return;
        }
        then(answerOf(QStringLiteral("power-profiles-daemon ReleaseProfile"), reply));
    });
}

void PowerProfilesPowerSaver::setProfile(const QString& profile, std::function<void(PowerProfilesAnswer)> then)
{
    auto request = QDBusMessage::createMethodCall(daemonService, daemonPath, daemonProperties, QStringLiteral("Set"));
    request.setArguments({daemonService, QStringLiteral("ActiveProfile"), QVariant::fromValue(QDBusVariant(profile))});
    send(request, [then = std::move(then), what = QStringLiteral("setting power-profiles-daemon ActiveProfile to ") + profile](
                      const QDBusMessage& reply) { then(answerOf(what, reply)); });
}

bool PowerProfilesPowerSaver::writeRecord(const QString& profile, QString& error)
{
    if (m_recordPath.isEmpty())
        return true;
    // The writer's pid on the second line: a later start leaves the record to a copy still running.
    const QByteArray contents = profile.toUtf8() + '\n' + QByteArray::number(qint64(::getpid())) + '\n';
    QString why;
    if (!m_recordWriter.replace(m_recordPath, contents, why)) {
        m_log.error("Cannot write the power profile record %{public}s: %{public}s", m_recordPath, why);
        error = QStringLiteral("cannot record the power profile before power-saver in ") + m_recordPath;
        return false;
    }
    return true;
}

void PowerProfilesPowerSaver::removeRecord()
{
    if (!m_recordPath.isEmpty())
        QFile::remove(m_recordPath);
}

void PowerProfilesPowerSaver::restoreLeftBehind(const std::function<bool(qint32 pid)>& isRunningCopy)
{
    if (m_recordPath.isEmpty())
        return;
    const auto contents = RegularFile::read(m_recordPath, longestRecordFile);
    if (contents.status == RegularFile::Contents::Status::missing)
        return;
    if (contents.status == RegularFile::Contents::Status::refused) {
        // Not a file this program wrote (a pipe, a folder…): left where it is, and nothing is put back.
        m_log.error("The power profile record %{public}s cannot be read, so no profile is put back: %{public}s", m_recordPath, contents.error);
        return;
    }
    const auto recorded = recordFrom(contents.bytes);
    if (!recorded) {
        m_log.error("The power profile record %{public}s is damaged; removing it", m_recordPath);
        removeRecord();
        return;
    }
    // The copy that wrote it still holds power-saver and puts the profile back itself.
    if (recorded->pid != 0 && recorded->pid != qint32(::getpid()) && isRunningCopy && isRunningCopy(recorded->pid)) {
        m_log.info("The power profile record %{public}s belongs to running pid %{public}d — leaving it", m_recordPath, recorded->pid);
        return;
    }
    follow();
    // The record's own time is when it was written; the loop tells its age by the program's clock.
    const QDateTime written = QFileInfo(m_recordPath).lastModified();
    m_loop.adoptLeftBehind(recorded->profile, written.isValid() ? std::optional(Date::fromQDateTime(written)) : std::nullopt);
}

std::optional<PowerProfilesPowerSaver::Record> PowerProfilesPowerSaver::recordFrom(const QByteArray& bytes)
{
    // A profile line, then the writer's pid; records of earlier versions have the profile only.
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || lines.size() > 2 || !isDaemonProfileName(lines[0].trimmed()))
        return std::nullopt;
    Record record{lines[0].trimmed(), 0};
    if (lines.size() == 2) {
        bool ok = false;
        record.pid = lines[1].trimmed().toInt(&ok);
        if (!ok || record.pid <= 0)
            return std::nullopt;
    }
    return record;
}

} // namespace quelvar
