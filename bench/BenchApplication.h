#pragma once

#include <QCoreApplication>

namespace quelvar::bench {

// Arguments for an application object, living as long as it does.
struct BenchArguments {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
};

// The application object a benchmark needs for queued work and the settings domain's flushes.
// Make it before anything that posts work.
struct BenchApplication : BenchArguments {
    QCoreApplication app{argc, argv};
};

} // namespace quelvar::bench
