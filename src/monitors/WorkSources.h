#pragma once

#include <QFlags>

namespace quelvar {

// The signals of work the work trigger may watch. The raw values are those of the stored setting.
enum class WorkSource {
    assertions = 1, // other processes hold sleep-preventing power assertions
    cpu = 2, // processes use at least half a processor core
    upload = 4, // the machine uploads at a sustained rate
};
// The enabled signals; none means the work trigger is off.
Q_DECLARE_FLAGS(WorkSources, WorkSource)
Q_DECLARE_OPERATORS_FOR_FLAGS(WorkSources)

} // namespace quelvar
