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
    std::optional<QString> pmsetSettings;
    std::optional<QString> pmsetAssertions;
    std::optional<QString> pmsetLog;
    std::optional<QString> mirtelLog;
};

} // namespace quelvar
