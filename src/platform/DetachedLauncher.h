#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quelvar {

// Starts a program that lives on by itself: not waited for, not reaped by this program, its
// standard streams on the null device. Main thread.
class DetachedLauncher {
public:
    virtual ~DetachedLauncher() = default;

    // `program` is an absolute path; absent when it started, else why not.
    virtual std::optional<QString> launchDetached(const QString& program, const QStringList& arguments) = 0;
};

} // namespace quelvar
