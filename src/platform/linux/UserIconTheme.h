#pragma once

#include <QString>

namespace quelvar::UserIconTheme {

// Whether the hicolor theme in the desktop's data folders (the user's first) holds `name` as a
// scalable status icon, where the install step puts the program's symbolic icons.
bool hasStatusIcon(const QString& name);

} // namespace quelvar::UserIconTheme
