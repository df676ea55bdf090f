#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelvar {

class AppState;

// The requests the desktop's automation may make, each carried out on the one state object. They
// keep no state of their own; a request made while there is no state object (before start-up
// has published it, or after it is gone) fails with `appNotReady` and does nothing.

enum class MirtelIntentError { appNotReady };

// The localisation key of the error's description.
QString localizedDescriptionKey(MirtelIntentError error);

// An answer: the key of the text to show, the status value, or the error.
struct IntentResult {
    QString dialogKey;
    std::optional<bool> value;
    std::optional<MirtelIntentError> error;

    static IntentResult failed(MirtelIntentError error) { return {{}, std::nullopt, error}; }
    bool operator==(const IntentResult&) const = default;
};

// A running application as the desktop names it: its bundle identifier and its name.
struct RunningAppEntity {
    QString id;
    QString name;

    bool operator==(const RunningAppEntity&) const = default;
};

// An indefinite manual session; answers "awake" when the machine is kept awake afterwards,
// "unavailable" when there is no power manager to keep it awake, else "vetoed" (the battery gate
// or the priority chain said no).
struct ActivateMirtelIntent {
    static IntentResult perform(AppState* state);
};

struct DeactivateMirtelIntent {
    static IntentResult perform(AppState* state);
};

struct GetMirtelStatusIntent {
    static IntentResult perform(AppState* state);
};

// Ends a pause of automatic activation and watches `app` while it runs, which keeps the machine
// awake through the running-application reason. An application that no longer runs changes
// nothing, and so does any request on a system that keeps no list of running applications.
struct KeepAwakeWhileAppRunsIntent {
    RunningAppEntity app;

    IntentResult perform(AppState* state) const;
};

// The running applications, in the order the process monitor lists them; empty without a state
// object or a provider.
class RunningAppQuery {
public:
    RunningAppQuery() = delete;

    // Those whose bundle identifier is among `identifiers`.
    static QList<RunningAppEntity> entities(AppState* state, const QStringList& identifiers);
    // Those whose name contains `text`, ignoring letter case; identifiers are never searched.
    static QList<RunningAppEntity> entitiesMatching(AppState* state, const QString& text);
    static QList<RunningAppEntity> suggestedEntities(AppState* state);
};

} // namespace quelvar
