#pragma once

#include "services/UnattendedSleepObstacle.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace quelvar {

// Putting the machine to sleep for the user or unattended, and whether an unattended sleep could
// be sent. Sleep outcomes are true (the request was delivered), false (refused, failed or timed
// out) or absent (`authorize` said no at the last moment and nothing was sent); where a plain
// answer is needed, absent counts as false.
//
// Everything but `openAutomationSettings` and the stall callback blocks its caller and belongs on
// a background queue.
class EmergencySleepServiceProtocol {
public:
    virtual ~EmergencySleepServiceProtocol() = default;

    // The consent status code (see `SystemSleep`); may start the deciding service and wait for it.
    virtual qint32 consentStatus(bool askUserIfNeeded) = 0;
    // What keeps an unattended sleep from being sent now; absent when nothing does.
    virtual std::optional<UnattendedSleepObstacle> unattendedSleepObstacle() = 0;
    // The sleep the program sends on its own (the battery emergency, a session's end with the lid
    // closed) or for the user. `authorize` is asked at the last moment before an unattended
    // request goes out; `ended` receives the outcome, possibly later and on another thread when an
    // unattended request outlasted its wait.
    virtual std::optional<bool> sleepNow(bool interactive, std::function<bool()> authorize,
                                         std::function<void(std::optional<bool>)> ended) = 0;
    // The user's sleep from the menu; waits however long the request takes. Refused while another
    // request is out.
    virtual bool runInteractiveSleep() = 0;
    // Sends an unattended request and waits a bounded time for it: false at once when another
    // request is out, false when the wait runs out (the real outcome then reaches `ended` later).
    virtual std::optional<bool> runUnattendedSleep(std::function<bool()> authorize,
                                                   std::function<void(std::optional<bool>)> ended) = 0;
    // Whether there is a place to show the user where the consent is given.
    virtual bool canOpenAutomationSettings() const { return true; }
    // Shows the user where the consent is given; does nothing where there is no such place.
    // Main thread.
    virtual void openAutomationSettings() = 0;
    // Whether a sleep request is out right now. Any thread.
    virtual bool isSleepRequestInFlight() const = 0;

    // Runs on the main thread when an unattended request outlasted its wait.
    virtual void setOnUnattendedSendStalled(std::function<void()> onStalled) = 0;
};

} // namespace quelvar
