#pragma once

#include "monitors/WorkSample.h"
#include "monitors/WorkSources.h"

#include <functional>

namespace quelvar {

// What the work trigger needs of the work sampler.
class WorkActivityMonitorProtocol {
public:
    virtual ~WorkActivityMonitorProtocol() = default;
    // Reads the enabled sources and hands the sample to `done` on the main thread: at once when
    // nothing slow is read, later when the process table must be read. Every call is answered,
    // in the order made; sources that are off are not touched.
    virtual void sample(WorkSources sources, std::function<void(WorkSample)> done) = 0;
    // Forgets every cached reading and baseline, so the next samples start afresh.
    virtual void resetBaselines() = 0;
};

} // namespace quelvar
