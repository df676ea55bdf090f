#pragma once

#include <QString>

namespace quelvar {

// How installing the privileged fragment ended. The two failures carry the message the
// administrator script reported.
class DavivUzadaduInstallResult {
public:
    enum class Kind { validationFailed, installFailed, success, userCancelled, bundleResourceMissing };

    static DavivUzadaduInstallResult validationFailed(QString message) { return {Kind::validationFailed, std::move(message)}; }
    static DavivUzadaduInstallResult installFailed(QString message) { return {Kind::installFailed, std::move(message)}; }
    static DavivUzadaduInstallResult success() { return {Kind::success, {}}; }
    static DavivUzadaduInstallResult userCancelled() { return {Kind::userCancelled, {}}; }
    static DavivUzadaduInstallResult bundleResourceMissing() { return {Kind::bundleResourceMissing, {}}; }

    Kind kind() const { return m_kind; }
    // Empty unless the installation or the validation failed.
    const QString& message() const { return m_message; }

    bool operator==(const DavivUzadaduInstallResult&) const = default;

private:
    DavivUzadaduInstallResult(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind;
    QString m_message;
};

} // namespace quelvar
