#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <optional>

namespace quelvar {

// How an application takes part in the desktop: a regular application has windows and appears
// among the user's applications; an accessory runs without that presence; a prohibited one is a
// background process.
enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

struct RunningApplication {
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    qint32 pid = 0;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool isTerminated = false;

    bool operator==(const RunningApplication&) const = default;
};

// The registry of running applications with their launch and termination notifications.
// Lives on the main thread; the notifications are emitted there.
class RunningApplications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether this system keeps such a registry at all. Where it does not, the list stays empty
    // and no notification ever comes: the settings say so rather than offer an empty choice.
    virtual bool isReported() const = 0;
    // In the registry's own order.
    virtual QList<RunningApplication> runningApplications() const = 0;
    // Asks the application to quit, as the user's own quit command would, so it can save its
    // work; true when it accepted. It quits on its own time, reported by applicationTerminated.
    // A registry that cannot ask applications to quit refuses.
    virtual bool requestTermination(const quelvar::RunningApplication& application) { return false; }

Q_SIGNALS:
    void applicationLaunched(const quelvar::RunningApplication& application);
    // Emitted once the application has left runningApplications().
    void applicationTerminated(const quelvar::RunningApplication& application);
};

} // namespace quelvar

Q_DECLARE_METATYPE(quelvar::RunningApplication)
