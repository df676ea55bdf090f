#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quelvar {

// Runs a script-language source with administrator rights: the system asks the user for an
// administrator's password first. Blocks its caller until the script has ended, so it is called
// from a background queue; safe from any thread.
class AdministratorScripts {
public:
    // What the script reported when it failed. Either part may be missing, or be of another type
    // than expected, which reads as missing.
    struct Error {
        std::optional<qint64> number; // -128: the user cancelled the password dialog
        std::optional<QString> message;

        bool operator==(const Error&) const = default;
    };

    virtual ~AdministratorScripts() = default;

    // Absent when the script ran without reporting an error.
    virtual std::optional<Error> runWithAdministratorPrivileges(const QString& source) = 0;
};

} // namespace quelvar
