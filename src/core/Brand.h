#pragma once

#include <QString>

namespace quelvar::Brand {

// The name under which the system's settings list the program. `bundleURL` is where the program
// lives: the path of the running program, or the folder it was installed as. When its last
// component, without extension, is "Quelvar", that is the name; an installation that kept an
// older file name is listed under that name, so the text "app.system_name.legacy" shows it.
QString systemSettingsName(const QString& bundleURL);

} // namespace quelvar::Brand
