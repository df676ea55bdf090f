#pragma once

#include "foundation/Date.h"
#include "services/DiagnosticsInput.h"

#include <functional>

namespace quelvar {

class BoundedProcess;

// Builds the plain-text diagnostics report a bug report carries: runs the commands that read the
// machine's power management (logind's settings, the held inhibitors, the journal's sleep and wake
// lines), cuts that log to the last day and lays the text out. Knows
// nothing of the program's objects; everything comes in a DiagnosticsInput. The layout is read by
// people at support, so it is fixed to the character. No instances; callable from any thread.
class DiagnosticsReport {
public:
    DiagnosticsReport() = delete;

    static constexpr double kCommandTimeout = 20.0;

    // Fills the four command texts of `input`, each command bounded by kCommandTimeout. The
    // program's own log is read from `logFilePath` (and its rotated predecessor), cut to the day
    // before `now`; when that gives nothing, `fallbackLog` supplies this run's log (absent when
    // it has none).
    static void collectCommands(DiagnosticsInput& input, BoundedProcess& runner,
                                const std::function<std::optional<QString>()>& fallbackLog, Date now,
                                const QString& logFilePath);

    // The lines of a sleep and wake log stamped at or after `since`, with the unstamped lines that
    // follow a kept stamped line; joined by newlines, without one at the end.
    static QString filterSleepWakeLog(const QString& text, Date since);

    // The report's text; every line ends with a newline.
    static QString build(const DiagnosticsInput& input, Date generatedAt);
    // "<label>: <value>" per line, as the report and its mail show the machine.
    static QString machineLines(const QList<std::pair<QString, QString>>& machine);

    // A settings value as the report prints it.
    static QString describeValue(const UserDefaults::Value& value);

    // This run's log as the report's fallback: a first line saying so, then `lines`.
    static QString processLogSection(const QStringList& lines);
};

} // namespace quelvar
