#pragma once

#include "platform/DetachedLauncher.h"

namespace quelvar {

// QProcess::startDetached: the child is orphaned at once (to init or the session's reaper), so it
// outlives this program and leaves no zombie behind.
class QtDetachedLauncher final : public DetachedLauncher {
public:
    std::optional<QString> launchDetached(const QString& program, const QStringList& arguments) override;
};

} // namespace quelvar
