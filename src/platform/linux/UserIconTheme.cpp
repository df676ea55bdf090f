/*
 * Looks up an icon file by its relative path across the desktop's data folders; an empty result
 * means absent.
 */
#include "platform/linux/UserIconTheme.h"

#include <QStandardPaths>

namespace quelvar::UserIconTheme {

bool hasStatusIcon(const QString& name)
{
    return !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                   QStringLiteral("icons/hicolor/scalable/status/%1.svg").arg(name))
                .isEmpty();
}

} // namespace quelvar::UserIconTheme
