#pragma once

#include <optional>

namespace quelvar {

// How long the user has left the keyboard and the pointer alone. Main thread only.
class UserIdleTime {
public:
    virtual ~UserIdleTime() = default;

    // Seconds since the user's last input; absent when that cannot be known.
    virtual std::optional<double> secondsSinceLastInput() const = 0;
};

} // namespace quelvar
