#pragma once

#include "monitors/WorkSample.h"
#include "monitors/WorkSources.h"

namespace quelvar {

// What the work trigger needs of the work sampler.
class WorkActivityMonitorProtocol {
public:
    virtual ~WorkActivityMonitorProtocol() = default;
    // Reads the enabled sources; sources that are off are not touched.
    virtual WorkSample sample(WorkSources sources) = 0;
    // Forgets every cached reading and baseline, so the next samples start afresh.
    virtual void resetBaselines() = 0;
};

} // namespace quelvar
