/*
 * Declares the Linux implementation of ProcessIdentity, which adds no state of its own.
 */
#pragma once

#include "platform/ProcessIdentity.h"

namespace quelvar {

class LinuxProcessIdentity final : public ProcessIdentity {
public:
    qint64 pid() const override;
    quint32 userId() const override;
    QString executablePath() const override;
};

} // namespace quelvar
