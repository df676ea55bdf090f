#pragma once

#include "BenchApplication.h"

#include <QApplication>

namespace quelvar::bench {

// The widgets' application object, offscreen unless a platform is named. Make it before anything
// that draws or posts work.
struct WidgetApplication : BenchArguments {
    bool offscreen = qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app{argc, argv};
};

} // namespace quelvar::bench
