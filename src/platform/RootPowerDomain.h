#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace quelvar {

// The power manager's root domain: the service that holds the lid state, whether closing the lid
// sleeps the machine and the sleep-disable flag as properties, and that sends an interest message
// whenever its state may have changed. Property values come from outside the program and may be of
// any type; the reader checks them. Lives on the main thread; messages are emitted there.
class RootPowerDomain : public QObject {
    Q_OBJECT
public:
    // The properties the program reads (Booleans when the domain is well).
    static constexpr const char* kClamshellStateKey = "AppleClamshellState"; // lid closed
    static constexpr const char* kClamshellCausesSleepKey = "AppleClamshellCausesSleep";
    static constexpr const char* kSleepDisabledKey = "SleepDisabled";

    using QObject::QObject;

    // Whether the root-domain service can be found now.
    virtual bool isPresent() = 0;
    // The property's current value, looked up afresh; absent when the service or the property is
    // missing.
    virtual std::optional<QVariant> property(const QString& key) = 0;
    // The same for a reader that must not wait: `done` receives it on the main thread. This domain
    // looks it up at once; one that asks another process answers when the answer comes, and never
    // once it is gone itself.
    virtual void requestProperty(const QString& key, std::function<void(std::optional<QVariant>)> done)
    {
        done(isPresent() ? property(key) : std::nullopt);
    }

    // Interest messages are set up in two steps, as the power manager does it: a port that receives
    // them (false when none can be made), then the registration with the service (0 on success,
    // otherwise a failure code). Registering again changes nothing.
    virtual bool createNotificationPort() = 0;
    virtual qint32 addInterestNotification() = 0;

    // How the log names the service, the two steps of following it and the sleep-disable flag on
    // this system, so that a line sends its reader to what was really asked.
    struct Terms {
        QString service;
        QString notificationPort;
        QString interestNotification;
        QString sleepDisableFlag;
    };
    virtual Terms terms() const = 0;

Q_SIGNALS:
    // The root domain's state may have changed; what changed is not said.
    void interestMessage();
};

} // namespace quelvar
