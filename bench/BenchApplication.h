#pragma once

#include <QCoreApplication>

namespace quelvar::bench {

// The application object a benchmark needs for queued work and the settings domain's flushes,
// with arguments that live as long as it does. Make it before anything that posts work.
struct BenchApplication {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

} // namespace quelvar::bench
