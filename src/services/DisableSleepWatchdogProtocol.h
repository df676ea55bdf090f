#pragma once

namespace quelvar {

// The lifeline that clears the sleep-disable flag if the program dies while holding it; what the
// service that sets the flag needs of it.
class DisableSleepWatchdogProtocol {
public:
    virtual ~DisableSleepWatchdogProtocol() = default;

    // Starts the lifeline unless one is running; true when one is running afterwards.
    virtual bool arm() = 0;
    // Stops the lifeline without letting it clear the flag.
    virtual void disarm() = 0;
};

} // namespace quelvar
