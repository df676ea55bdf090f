#pragma once

#include "core/AppState.h"

#include <QMetaObject>

#include <functional>

namespace quelvar {

class Logger;

// The state object a settings view-model reads, as QML hands it over. Any other object is logged
// and read as none; the model hears every published change through one connection to `changed()`,
// which follows each property's own signal.
class AppStateLink {
public:
    // Follows `state`, calling `onChanged` (in `receiver`'s context) after each of its changes.
    // False when `state` is the one already followed, so the caller announces nothing.
    bool follow(QObject* state, const Logger& logger, const char* owner, QObject* receiver, std::function<void()> onChanged);

    AppState* data() const { return m_state; }
    AppState* operator->() const { return m_state; }
    AppState& operator*() const { return *m_state; }
    explicit operator bool() const { return m_state != nullptr; }

    // Whether this system reports the service held at `service` in the state object's platform.
    // True without a state object or without the service: nothing is known to be missing then.
    template <class Service>
    bool reports(Service* Platform::*service) const
    {
        const Service* const held = m_state ? m_state->platform().*service : nullptr;
        return !held || held->isReported();
    }

private:
    // A plain pointer that the state object's destruction clears. A guarded pointer reads its
    // guard anew on every access, so the compiler could not see that "link && link->value()"
    // reads a state object it has just checked.
    AppState* m_state = nullptr;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_destroyed;
};

} // namespace quelvar
