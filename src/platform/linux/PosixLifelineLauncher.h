#pragma once

#include "platform/LifelineLauncher.h"

namespace quelvar {

// Starts lifeline children with posix_spawn in a session of their own. The lifeline is a
// close-on-exec pipe: the child gets the reading end as its standard input, the program keeps the
// writing end, and no other child the program starts inherits it, so the program's end is the
// only thing that can close it.
class PosixLifelineLauncher final : public LifelineLauncher {
public:
    Launch launch(const QString& path, const QStringList& arguments) override;
};

} // namespace quelvar
