/*
 * Converts one trusted network to and from its JSON object and hashes it.
 */
#include "models/TrustedNetwork.h"

namespace quelvar {

TrustedNetwork TrustedNetwork::decode(const JsonValue& json)
{
    const JsonObject object = json.toObject();
    // Braced values are evaluated left to right, so the keys are read in this order, which must
    // also match the member order of the struct.
    return TrustedNetwork{object.decode<QUuid>(QStringLiteral("id")),
                          object.decode<QString>(QStringLiteral("ssid")),
                          object.decode<Date>(QStringLiteral("addedAt"))};
}

QJsonValue TrustedNetwork::encode() const
{
    return QJsonObject{{QStringLiteral("id"), Json::toJson(id)},
                       {QStringLiteral("ssid"), ssid},
                       {QStringLiteral("addedAt"), Json::toJson(addedAt)}};
}

size_t qHash(const TrustedNetwork& network, size_t seed) noexcept
{
    return qHashMulti(seed, network.id, network.ssid, network.addedAt);
}

} // namespace quelvar
