/*
 * Converts one watched application to and from its JSON object and hashes it.
 */
#include "models/WatchedApp.h"

namespace quelvar {

WatchedApp WatchedApp::decode(const JsonValue& json)
{
    const JsonObject object = json.toObject();
    // Values are matched to members by position: bundleID and name are both strings, so swapping
    // them would still compile and silently exchange the two.
    return WatchedApp{object.decode<QUuid>(QStringLiteral("id")),
                      object.decode<QString>(QStringLiteral("bundleID")),
                      object.decode<QString>(QStringLiteral("name")),
                      object.decode<Date>(QStringLiteral("addedAt"))};
}

QJsonValue WatchedApp::encode() const
{
    return QJsonObject{{QStringLiteral("id"), Json::toJson(id)},
                       {QStringLiteral("bundleID"), bundleID},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("addedAt"), Json::toJson(addedAt)}};
}

size_t qHash(const WatchedApp& app, size_t seed) noexcept
{
    return qHashMulti(seed, app.id, app.bundleID, app.name, app.addedAt);
}

} // namespace quelvar
