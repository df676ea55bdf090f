#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <source_location>

namespace quelvar::MainThread {

// True on the thread that runs the application object's event loop.
bool isCurrent();

// Runs `work` on the main thread on a later turn of its event loop; callable from any thread.
// Whatever the work throws is logged with `origin`, the place that posted it, and the loop goes on.
void post(std::function<void()> work, std::source_location origin = std::source_location::current());

// As post(), but the work is dropped when `context` is destroyed before it runs, so a result
// never reaches an object that is gone. Call it where `context` is known to be alive (on its own
// thread); a worker that may outlive its context captures a QPointer on the main thread instead.
void post(QObject* context, std::function<void()> work, std::source_location origin = std::source_location::current());

} // namespace quelvar::MainThread
