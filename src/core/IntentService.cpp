/*
 * Turns each desktop request into one intent or query run on the state object, then flattens the
 * outcome into the plain answer the desktop takes. The state pointer is fetched once per request
 * and passed on unchecked, because the intents and queries handle null themselves.
 */
#include "core/IntentService.h"

#include "core/AppState.h"
#include "core/MirtelIntents.h"

namespace quelvar {

namespace {

DesktopIntents::Answer answer(const IntentResult& result)
{
    // An error wins: its key becomes the text, and no status value is passed on.
    if (result.error)
        return {localizedDescriptionKey(*result.error), std::nullopt, true};
    return {result.dialogKey, result.value, false};
}

} // namespace

IntentService::IntentService(std::function<AppState*()> state)
    : m_state(std::move(state))
{
}

IntentService::IntentService()
    : IntentService(&AppState::shared)
{
}

DesktopIntents::Answer IntentService::activate()
{
    return answer(ActivateMirtelIntent::perform(m_state()));
}

DesktopIntents::Answer IntentService::deactivate()
{
    return answer(DeactivateMirtelIntent::perform(m_state()));
}

DesktopIntents::Answer IntentService::status()
{
    return answer(GetMirtelStatusIntent::perform(m_state()));
}

DesktopIntents::Answer IntentService::keepAwakeWhileAppRuns(const QString& appID)
{
    AppState* const state = m_state();
    // The desktop names the application by its identifier; its name is what this program lists.
    const QList<RunningAppEntity> found = RunningAppQuery::entities(state, {appID});
    // An identifier that is not found still reaches the intent, with an empty name, so that the
    // intent alone chooses between not ready, unreported and not running.
    const RunningAppEntity app = found.isEmpty() ? RunningAppEntity{appID, {}} : found.constFirst();
    return answer(KeepAwakeWhileAppRunsIntent{app}.perform(state));
}

QList<DesktopIntents::App> IntentService::runningApps(const QString& text)
{
    AppState* const state = m_state();
    const QList<RunningAppEntity> entities =
        text.isEmpty() ? RunningAppQuery::suggestedEntities(state) : RunningAppQuery::entitiesMatching(state, text);
    QList<App> apps;
    apps.reserve(entities.size());
    for (const RunningAppEntity& entity : entities)
        apps.append({entity.id, entity.name});
    return apps;
}

} // namespace quelvar
