#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace quelvar {

// Putting the machine to sleep without administrator rights, whether this program may do so, and
// the notice that the machine woke up again.
//
// Whether the program may put the machine to sleep is read as a consent status code: 0 when it
// may, `kConsentNotAsked` when a request would first have to ask the user, `kConsentDenied` when
// it is refused, and `kServiceNotRunning` when the service that decides is not running; any other
// code means the answer could not be read. A service that is not running may come up after
// `launch()`. The status, the launch and the request may be called from any thread and block
// their caller; the wake observers are added, removed and called on the main thread.
class SystemSleep {
public:
    static constexpr qint32 kConsentGranted = 0;
    static constexpr qint32 kServiceNotRunning = -600;
    static constexpr qint32 kConsentDenied = -1743;
    static constexpr qint32 kConsentNotPermitted = -1742;
    static constexpr qint32 kConsentNotAsked = -1744;
    // An answer that fits none of the above.
    static constexpr qint32 kConsentUnreadable = -1;

    using WakeObserverId = quint64;

    virtual ~SystemSleep() = default;

    // `askUserIfNeeded`: the user is at the machine and may be asked; services that never ask
    // ignore it.
    virtual qint32 consentStatus(bool askUserIfNeeded) = 0;
    // Starts the deciding service when it is down, without waiting for it; a service that cannot
    // be started does nothing here.
    virtual void launch() = 0;
    // Asks the machine to sleep. False with `failure` describing why when the request was not
    // delivered.
    virtual bool requestSleep(QString& failure) = 0;

    // `onWake` runs on the main thread each time the machine has woken up, until it is removed.
    virtual WakeObserverId addWakeObserver(std::function<void()> onWake) = 0;
    // Unknown ids are ignored.
    virtual void removeWakeObserver(WakeObserverId id) = 0;

    // How the log names, on this system, the service that decides and carries out the sleep, the
    // consent it gives, and the prompt that would ask the user for it; and whether `launch()` can
    // start that service at all. A line then sends its reader to what is really there.
    struct Terms {
        QString service;
        QString consent;
        QString prompt;
        bool launchStartsService = true;
    };
    virtual Terms terms() const = 0;
    // A consent status code as the log shows it.
    virtual QString describeStatus(qint32 status) const = 0;
};

} // namespace quelvar
