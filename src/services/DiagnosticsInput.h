#pragma once

#include "foundation/UserDefaults.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace quelvar {

// Everything a diagnostics report shows, gathered on the main thread and handed to the worker
// that builds the report as a value.
struct DiagnosticsInput {
    QString appVersion = QStringLiteral("?");
    QString appBuild = QStringLiteral("?");
    // The machine and its system, as (label, value) lines in their order.
    QList<std::pair<QString, QString>> machine;
    // The whole settings domain; empty when there is none.
    QHash<QString, UserDefaults::Value> defaults;
    // The state object's live state, in its order.
    QList<std::pair<QString, QString>> state;
    // Filled only by DiagnosticsReport::collectCommands; absent when the command failed.
    // logind's settings (what the lid, the keys and idleness do), the inhibitors held, and this
    // boot's journal lines about sleeping and waking over the last day.
    std::optional<QString> logindSettings;
    std::optional<QString> inhibitors;
    std::optional<QString> sleepWakeLog;
    std::optional<QString> mirtelLog;
};

} // namespace quelvar
