/*
 * Moves a view-model from one state object to another, replacing the pointer and both signal
 * connections together.
 */
#include "views/AppStateLink.h"

#include "foundation/Logger.h"

namespace quelvar {

bool AppStateLink::follow(QObject* state, const Logger& logger, const char* owner, QObject* receiver,
                          std::function<void()> onChanged)
{
    auto* const appState = qobject_cast<AppState*>(state);
    if (state && !appState)
        logger.error("%{public}s needs the program's state object, not a %{public}s", owner,
                     QString::fromLatin1(state->metaObject()->className()));
    // An object of the wrong type is null by now, so passing one while nothing is followed returns
    // false too.
    if (appState == m_state)
        return false;
    // The old connections go first, or the previous state's destruction would clear the pointer to
    // the new one.
    QObject::disconnect(m_connection);
    QObject::disconnect(m_destroyed);
    m_state = appState;
    if (m_state) {
        m_connection = QObject::connect(m_state, &AppState::changed, receiver, std::move(onChanged));
        m_destroyed = QObject::connect(m_state, &QObject::destroyed, receiver, [this] { m_state = nullptr; });
    }
    return true;
}

} // namespace quelvar
