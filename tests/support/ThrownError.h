#pragma once

#include <optional>
#include <utility>

namespace quelvar::test {

// The error of type `Error` that `action` throws, or absent when it returns normally. Any other
// exception passes through and fails the test.
template <class Error, class Action>
std::optional<Error> errorThrownBy(Action&& action)
{
    try {
        std::forward<Action>(action)();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace quelvar::test
