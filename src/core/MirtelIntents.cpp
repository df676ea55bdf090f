#include "core/MirtelIntents.h"

#include "core/AppState.h"
#include "core/SleepPreventionProtocol.h"
#include "platform/RunningApplications.h"

namespace quelvar {

namespace {

// A session that waits for the power manager is on, yet keeps nothing awake, and one whose
// closed-lid flag was refused keeps the machine awake only while the lid is open: the text says so.
QString activeKey(const AppState& state)
{
    if (state.isWaitingForPowerManager())
        return QStringLiteral("intent.dialog.waiting_for_power_manager");
    return state.isClamshellDefeatRefused() ? QStringLiteral("intent.dialog.awake_lid_not_covered")
                                            : QStringLiteral("intent.dialog.awake");
}

IntentResult awakeOrVetoed(const AppState& state)
{
    QString key = activeKey(state);
    if (!state.isActive()) {
        // The refusal text names the battery; a system where nothing can be kept awake says so.
        key = state.sleepPrevention().isAvailable() ? QStringLiteral("intent.activate.dialog.vetoed")
                                                    : QStringLiteral("intent.activate.dialog.unavailable");
    }
    return {key, std::nullopt, std::nullopt};
}

template <class Predicate>
QList<RunningAppEntity> runningApps(AppState* state, Predicate matches)
{
    QList<RunningAppEntity> entities;
    if (!state)
        return entities;
    for (const RunningAppInfo& info : state->processRunningApps()) {
        if (matches(info))
            entities.append({info.bundleID, info.name});
    }
    return entities;
}

} // namespace

QString localizedDescriptionKey(MirtelIntentError error)
{
    switch (error) {
    case MirtelIntentError::appNotReady:
        break;
    }
    return QStringLiteral("intent.error.not_ready");
}

IntentResult ActivateMirtelIntent::perform(AppState* state)
{
    if (!state)
        return IntentResult::failed(MirtelIntentError::appNotReady);
    state->activateManualSession(Duration::indefinite(), false);
    return awakeOrVetoed(*state);
}

IntentResult DeactivateMirtelIntent::perform(AppState* state)
{
    if (!state)
        return IntentResult::failed(MirtelIntentError::appNotReady);
    state->deactivateAll();
    return {QStringLiteral("intent.dialog.off"), std::nullopt, std::nullopt};
}

IntentResult GetMirtelStatusIntent::perform(AppState* state)
{
    if (!state)
        return IntentResult::failed(MirtelIntentError::appNotReady);
    if (!state->isActive())
        return {QStringLiteral("intent.dialog.off"), false, std::nullopt};
    return {activeKey(*state), !state->isWaitingForPowerManager(), std::nullopt};
}

IntentResult KeepAwakeWhileAppRunsIntent::perform(AppState* state) const
{
    if (!state)
        return IntentResult::failed(MirtelIntentError::appNotReady);
    // Where the system keeps no list of running applications, no identifier (nor a process id)
    // can be found in it: the answer says so rather than call a running program not running.
    const RunningApplications* const registry = state->platform().runningApplications;
    if (registry && !registry->isReported())
        return {QStringLiteral("intent.keep_awake_app.unreported"), std::nullopt, std::nullopt};
    const QList<RunningAppInfo> running = state->processRunningApps();
    const bool runs = std::any_of(running.cbegin(), running.cend(), [&](const RunningAppInfo& info) { return info.bundleID == app.id; });
    if (!runs)
        return {QStringLiteral("intent.keep_awake_app.not_running"), std::nullopt, std::nullopt};
    // Asking for this application by name is an explicit request to stay awake.
    state->overrideAutomationPauseForExplicitKeepAwake();
    if (const auto& watch = state->processTransientBundleWatcher())
        watch(app.id);
    return awakeOrVetoed(*state);
}

QList<RunningAppEntity> RunningAppQuery::entities(AppState* state, const QStringList& identifiers)
{
    return runningApps(state, [&](const RunningAppInfo& info) { return identifiers.contains(info.bundleID); });
}

QList<RunningAppEntity> RunningAppQuery::entitiesMatching(AppState* state, const QString& text)
{
    return runningApps(state, [&](const RunningAppInfo& info) { return info.name.contains(text, Qt::CaseInsensitive); });
}

QList<RunningAppEntity> RunningAppQuery::suggestedEntities(AppState* state)
{
    return runningApps(state, [](const RunningAppInfo&) { return true; });
}

} // namespace quelvar
