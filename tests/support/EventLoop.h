#pragma once

#include <functional>

namespace quelvar::test {

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns the condition. For
// results that come back through queued calls from worker queues or child processes.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the event loop for `periodMs`; true when `condition` held at every look. After a wait for a
// state that another process or a bus reaches: a state passed through on the way (a second lock
// that is about to be dropped, say) fails here, where a look at once could catch either.
bool holdsThroughout(const std::function<bool()>& condition, int periodMs = 300);

// Delivers the calls already posted to this thread's event loop.
void drainPostedEvents();

} // namespace quelvar::test
