#pragma once

#include "foundation/Date.h"
#include "foundation/Json.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

namespace quelvar {

// One Wi-Fi network the user trusts; being connected to one can keep the computer awake. Stored as
// an element of a JSON array, {"id":"<UUID>","ssid":…,"addedAt":<seconds since 2001>}; every key
// is required and other keys are ignored. Identified by `id`.
struct TrustedNetwork {
    QUuid id;
    QString ssid;
    Date addedAt;

    static TrustedNetwork decode(const JsonValue& json);
    QJsonValue encode() const;

    bool operator==(const TrustedNetwork&) const = default;
};

size_t qHash(const TrustedNetwork& network, size_t seed = 0) noexcept;

} // namespace quelvar
