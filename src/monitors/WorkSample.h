#pragma once

#include "monitors/WorkingProcess.h"

#include <QList>

#include <optional>

namespace quelvar {

// One reading of the machine's work.
struct WorkSample {
    QList<WorkingProcess> processes; // by name, then pid
    // Absent while the upload source is off or has no earlier reading to compare with.
    std::optional<double> uploadBytesPerSecond;

    static WorkSample idle() { return {}; }

    bool operator==(const WorkSample&) const = default;
};

} // namespace quelvar
