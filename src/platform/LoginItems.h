#pragma once

#include <QString>

#include <optional>

namespace quelvar {

// Starting the program when the user logs in. The state lives in the system: every reading asks
// it afresh. Main thread.
class LoginItems {
public:
    virtual ~LoginItems() = default;

    // Whether the program starts at login now (registered and not switched off by the user).
    virtual bool isRegistered() const = 0;
    // Each gives the reason as text when the system refused; absent when it worked.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
};

} // namespace quelvar
