#pragma once

#include <QString>

namespace quelvar::test {

// The system services the tests start on their private buses, as those services name themselves.
inline const QString kLogindService = QStringLiteral("org.freedesktop.login1");
inline const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
inline const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
// power-profiles-daemon's bus name, which is also its interface.
inline const QString kPowerProfiles = QStringLiteral("net.hadess.PowerProfiles");
inline const QString kPowerProfilesPath = QStringLiteral("/net/hadess/PowerProfiles");
// UPower's bus name, which is also its main object's interface.
inline const QString kUPowerService = QStringLiteral("org.freedesktop.UPower");
inline const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");

} // namespace quelvar::test
