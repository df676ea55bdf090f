#pragma once

#include "foundation/Date.h"
#include "foundation/Json.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace quelvar {

// One application whose running keeps the computer awake; the process monitor watches its
// `bundleID`, the list shows its `name`. Stored as an element of a JSON array,
// {"id":"<UUID>","bundleID":…,"name":…,"addedAt":<seconds since 2001>}; every key is required and
// other keys are ignored. Identified by `id`: two entries for the same application are different
// values.
struct WatchedApp {
    QUuid id;
    QString bundleID;
    QString name;
    Date addedAt;

    static WatchedApp decode(const JsonValue& json);
    QJsonValue encode() const;

    bool operator==(const WatchedApp&) const = default;
};

size_t qHash(const WatchedApp& app, size_t seed = 0) noexcept;

} // namespace quelvar
