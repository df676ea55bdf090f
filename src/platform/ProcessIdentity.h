#pragma once

#include <QString>
#include <QtGlobal>

namespace quelvar {

// Who this process is. Injected because tests and CI run as root, and logic that compares owners
// or skips its own process must not depend on the account the tests happen to run under.
class ProcessIdentity {
public:
    virtual ~ProcessIdentity() = default;
    virtual qint64 pid() const = 0;
    virtual quint32 userId() const = 0;
    // Where the running program lives; empty when unknown.
    virtual QString executablePath() const = 0;
};

} // namespace quelvar
