#pragma once

#include "foundation/Logger.h"

#include <QString>

#include <utility>

namespace quelvar {

// Logs the exception being handled as "<origin> threw: <what>". Call it from a catch block only.
void logEscapedException(const Logger& logger, const QString& origin) noexcept;

// Runs a callback that was handed in from elsewhere (a timer's action, work posted to the main
// thread, an observer, an exit handler, work on a queue) so that nothing it throws goes further:
// through Qt's event loop an exception is undefined, and on a worker thread it ends the process.
// What escapes is logged with where the callback came from, and the caller carries on as if it
// had returned. `origin` is called only then, so describing it costs nothing otherwise.
template <class Origin, class Callback>
void runGuarded(const Logger& logger, const Origin& origin, Callback&& callback) noexcept
{
    try {
        std::forward<Callback>(callback)();
    } catch (...) {
        QString text;
        try {
            text = origin();
        } catch (...) {
        }
        logEscapedException(logger, text);
    }
}

} // namespace quelvar
