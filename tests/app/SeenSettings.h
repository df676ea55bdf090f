#pragma once

#include "core/WelcomeTour.h"
#include "foundation/UserDefaults.h"
#include "services/SessionPersistence.h"

#include <QString>

namespace quelvar::test {

// The program's settings file in a home that ProgramRun gives it.
inline QString settingsFileIn(const QString& home)
{
    return home + QStringLiteral("/config/mirtel/com.mirtel.app.json");
}

// Settings in which the tour and the first-run hint were seen, so nothing shows at start.
inline void writeSeenSettings(const QString& home)
{
    UserDefaults settings(settingsFileIn(home));
    settings.setBool(QStringLiteral("hasSeenOnboarding"), true);
    settings.setString(QString::fromLatin1(WelcomeTour::lastSeenVersionKey), WelcomeTour::bundleVersion());
    settings.flush();
}

// Whether the settings hold the record of a running session, which the next start restores.
inline bool hasActiveRecord(const QString& home)
{
    return UserDefaults(settingsFileIn(home)).contains(QString(SessionPersistence::activeTimestampKey));
}

} // namespace quelvar::test
