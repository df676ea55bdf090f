#pragma once

#include <QSet>
#include <QString>

namespace quelvar {

// The processes the battery emergency never asks to quit, even when they hold sleep: the ones whose
// end would take the user's session down with them, the product's two names, and `ownProcessName`.
// `ownProcessName` must be this program's name read the way holders' names are read (the
// executable's name, not the kernel's cut command name), or the comparison would silently miss.
// Names compare exactly, case included; an empty own name adds nothing.
QSet<QString> protectedProcessNames(const QString& ownProcessName);

} // namespace quelvar
