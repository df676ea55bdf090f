#pragma once

#include "core/WorkPhase.h"
#include "monitors/WorkSample.h"

namespace quelvar {

// What the work trigger publishes: its phase and the sample it was decided from.
struct WorkTriggerStatus {
    WorkPhase phase = WorkPhase::off();
    WorkSample sample;

    static WorkTriggerStatus off() { return {WorkPhase::off(), WorkSample::idle()}; }

    bool operator==(const WorkTriggerStatus&) const = default;
};

} // namespace quelvar
