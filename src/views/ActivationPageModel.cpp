/*
 * Passes the page's reads and writes on to the linked state object and keeps no copy of any
 * setting. The refresh callback given to the link emits changed(), the one signal behind nearly
 * every property, so bindings read their values again together. Setters do not emit it themselves.
 * Without a state object, getters fall back to false, empty, zero or a default depth, and setters
 * do nothing. Lists are edited by copying the stored one, altering the copy and setting it whole.
 */
#include "views/ActivationPageModel.h"

#include "core/AgentDetection.h"
#include "core/AppState.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"
#include "platform/DisplayConfiguration.h"
#include "platform/RunningApplications.h"

#include <QSet>

#include <algorithm>

namespace quelvar {

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
const Logger& log()
{
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

// The tab is named separately because Unicode classes it as a control character, not a space
// separator. The category also covers the no-break space; line feeds and the Unicode line
// separator are not matched.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

ActivationPageModel::ActivationPageModel(QObject* parent)
    : QObject(parent)
    , m_clock(&Clock::system())
{
}

QObject* ActivationPageModel::state() const
{
    return m_state.data();
}

void ActivationPageModel::setState(QObject* state)
{
    // When follow() returns false, neither signal is sent. Otherwise both are needed:
    // stateChanged() serves only the state property, while every other value now comes from a
    // different object.
    if (!m_state.follow(state, log(), "The activation page", this, [this] { refresh(); }))
        return;
    Q_EMIT stateChanged();
    Q_EMIT changed();
}

bool ActivationPageModel::externalDisplay() const
{
    return m_state && m_state->autoActivateOnExternalDisplay();
}

void ActivationPageModel::setExternalDisplay(bool on)
{
    if (m_state)
        m_state->setAutoActivateOnExternalDisplay(on);
}

bool ActivationPageModel::mirroring() const
{
    return m_state && m_state->autoActivateOnMirroring();
}

void ActivationPageModel::setMirroring(bool on)
{
    if (m_state)
        m_state->setAutoActivateOnMirroring(on);
}

bool ActivationPageModel::mirroringReported() const
{
    // Asked of the link itself, so this needs no check for a missing state object.
    return m_state.reports(&Platform::displayConfiguration);
}

QString ActivationPageModel::mirroringNote() const
{
    if (mirroringReported())
        return L(QStringLiteral("settings.mirroring_note"));
    return L(QStringLiteral("settings.mirroring_unreported"));
}

bool ActivationPageModel::runningAppsReported() const
{
    return m_state.reports(&Platform::runningApplications);
}

QString ActivationPageModel::runningAppsNote() const
{
    if (runningAppsReported())
        return {};
    return L(QStringLiteral("settings.process_trigger.no_app_list"));
}

bool ActivationPageModel::processTriggerEnabled() const
{
    return m_state && m_state->processTriggerEnabled();
}

void ActivationPageModel::setProcessTriggerEnabled(bool on)
{
    if (m_state)
        m_state->setProcessTriggerEnabled(on);
}

bool ActivationPageModel::processTriggerActive() const
{
    return m_state && m_state->isProcessTriggerActive();
}

QVariantList ActivationPageModel::watchedApps() const
{
    QVariantList entries;
    if (!m_state)
        return entries;
    for (const WatchedApp& app : m_state->watchedApps()) {
        // The id goes out as text and comes back through removeWatchedApp, where QUuid parses it
        // without braces too.
        entries.append(QVariantMap{{QStringLiteral("id"), app.id.toString(QUuid::WithoutBraces)},
                                   {QStringLiteral("bundleID"), app.bundleID},
                                   {QStringLiteral("name"), app.name}});
    }
    return entries;
}

QVariantList ActivationPageModel::addableApps() const
{
    QVariantList entries;
    // The provider may be unset, and calling an empty function would throw. In the doubled
    // parentheses further down, the first pair fetches the provider and the second runs it.
    if (!m_state || !m_state->processRunningAppsProvider())
        return entries;
    QSet<QString> watched;
    for (const WatchedApp& app : m_state->watchedApps())
        watched.insert(app.bundleID);
    // Offered once: an application already watched is not offered again.
    for (const RunningAppInfo& app : m_state->processRunningAppsProvider()()) {
        if (!watched.contains(app.bundleID))
            entries.append(QVariantMap{{QStringLiteral("bundleID"), app.bundleID}, {QStringLiteral("name"), app.name}});
    }
    return entries;
}

QString ActivationPageModel::processAssertionType() const
{
    return rawValue(m_state ? m_state->processTriggerAssertionType() : AssertionType::noIdleSleep);
}

void ActivationPageModel::setProcessAssertionType(const QString& type)
{
    // Parsed before the state object is looked at, so an unknown value is logged even when none is
    // linked.
    const std::optional<AssertionType> chosen = fromRawValue<AssertionType>(type);
    if (!chosen) {
        log().error("Unknown keep-awake depth %s", type);
        return;
    }
    if (m_state)
        m_state->setProcessTriggerAssertionType(*chosen);
}

void ActivationPageModel::addWatchedApp(const QString& bundleID)
{
    if (!m_state || !m_state->processRunningAppsProvider())
        return;
    // The list is read afresh because the application may have quit since the page offered it. The
    // name is also taken from here, so the caller supplies only the identifier.
    const QList<RunningAppInfo> running = m_state->processRunningAppsProvider()();
    const auto found = std::find_if(running.begin(), running.end(), [&](const RunningAppInfo& app) { return app.bundleID == bundleID; });
    if (found == running.end()) {
        log().error("Cannot watch %s: it is not running", bundleID);
        return;
    }
    QList<WatchedApp> apps = m_state->watchedApps();
    // Each entry gets its own id, and nothing here looks for an existing entry of the same
    // application. Adding one twice therefore gives two entries that can be removed separately.
    apps.append(WatchedApp{QUuid::createUuid(), found->bundleID, found->name, m_clock->now()});
    m_state->setWatchedApps(apps);
}

void ActivationPageModel::removeWatchedApp(const QString& id)
{
    if (!m_state)
        return;
    // Text that is no valid id parses to the null id, which matches no entry created by
    // addWatchedApp; the list is then set again unchanged.
    const QUuid uuid(id);
    QList<WatchedApp> apps = m_state->watchedApps();
    apps.removeIf([&](const WatchedApp& app) { return app.id == uuid; });
    m_state->setWatchedApps(apps);
}

bool ActivationPageModel::agentTriggerEnabled() const
{
    return m_state && m_state->agentTriggerEnabled();
}

void ActivationPageModel::setAgentTriggerEnabled(bool on)
{
    if (m_state)
        m_state->setAgentTriggerEnabled(on);
}

QStringList ActivationPageModel::recognisedAgents()
{
    QStringList names;
    for (const CodingAgent& agent : AgentDetection::catalog())
        names.append(agent.name);
    return names;
}

QStringList ActivationPageModel::customAgentNames() const
{
    return m_state ? m_state->customAgentNames() : QStringList();
}

// Moves two bounds inwards, with end one past the last kept character. For two spaces, "my tool"
// and a tab, start stops at 2 and end at 9, leaving seven characters. In blank text start reaches
// end, the second loop never runs and the result is empty.
QString ActivationPageModel::trimmedAgentName(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool ActivationPageModel::addCustomAgent(const QString& text)
{
    // Trimmed before the comparison, so " foo " counts as the stored "foo": nothing is written,
    // yet the result is true and the field clears. A missing state object gives false, as a blank
    // name does, so the typed text is not lost.
    const QString name = trimmedAgentName(text);
    if (name.isEmpty() || !m_state)
        return false;
    if (!m_state->customAgentNames().contains(name))
        m_state->setCustomAgentNames(m_state->customAgentNames() + QStringList{name});
    return true;
}

void ActivationPageModel::removeCustomAgent(const QString& name)
{
    if (!m_state)
        return;
    QStringList names = m_state->customAgentNames();
    // Compares the name exactly as given, without trimming, and drops every copy of it.
    names.removeAll(name);
    m_state->setCustomAgentNames(names);
}

bool ActivationPageModel::workTriggerEnabled() const
{
    return m_state && m_state->workTriggerEnabled();
}

// Passes on this switch alone; the choices of assertions, CPU and upload have setters of their own
// and are not touched here.
void ActivationPageModel::setWorkTriggerEnabled(bool on)
{
    if (m_state)
        m_state->setWorkTriggerEnabled(on);
}

bool ActivationPageModel::workAssertions() const
{
    return m_state && m_state->workTriggerAssertionsEnabled();
}

void ActivationPageModel::setWorkAssertions(bool on)
{
    if (m_state)
        m_state->setWorkTriggerAssertionsEnabled(on);
}

bool ActivationPageModel::workCPU() const
{
    return m_state && m_state->workTriggerCPUEnabled();
}

void ActivationPageModel::setWorkCPU(bool on)
{
    if (m_state)
        m_state->setWorkTriggerCPUEnabled(on);
}

bool ActivationPageModel::workUpload() const
{
    return m_state && m_state->workTriggerUploadEnabled();
}

void ActivationPageModel::setWorkUpload(bool on)
{
    if (m_state)
        m_state->setWorkTriggerUploadEnabled(on);
}

int ActivationPageModel::graceMinutes() const
{
    // Clamped as a 64-bit value before the cast, since narrowing first could wrap: 4294967301
    // would become 5 instead of 60. The stored value is not corrected by reading it, so with 90
    // stored this gives 60 while graceText() still says 90.
    return m_state ? int(std::clamp<qint64>(m_state->workTriggerGraceMinutes(), 0, kMaxGraceMinutes)) : 0;
}

void ActivationPageModel::setGraceMinutes(int minutes)
{
    // Values outside the range are moved to its nearest end, not refused: 75 is stored as 60 and
    // -5 as 0.
    if (m_state)
        m_state->setWorkTriggerGraceMinutes(std::clamp(minutes, 0, kMaxGraceMinutes));
}

QString ActivationPageModel::graceText() const
{
    // The stored value as it is, also one outside the stepper's range.
    return L(QStringLiteral("settings.work_trigger.grace"), m_state ? m_state->workTriggerGraceMinutes() : 0);
}

} // namespace quelvar
