#pragma once

#include <functional>

namespace quelvar::test {

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns the condition. For
// results that come back through queued calls from worker queues or child processes.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Delivers the calls already posted to this thread's event loop.
void drainPostedEvents();

} // namespace quelvar::test
