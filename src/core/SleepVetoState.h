#pragma once

namespace quelvar {

// What the sleep-disable flag says about a sleep about to be sent.
enum class SleepVetoState {
    clear, // the flag is not set
    vetoed, // it is set, so the machine would stay awake
    unknown, // it could not be read
};

} // namespace quelvar
