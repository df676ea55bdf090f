#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QProcessEnvironment;
class QQmlEngine;
class QQuickWindow;

namespace quelvar {

class Logger;

// Gives the engine that shows a view, readied with ViewEngine::prepare, or null when there is none.
using ViewEngineProvider = std::function<QQmlEngine*()>;

// Makes an engine ready for the program's views: the "Quelvar" module (every view, from the
// resources) and its C++ types, the tinted icons at "image://quelvar/…", and the pinned controls
// style, Fusion, so the look does not depend on the desktop. Call before the engine loads a view.
namespace ViewEngine {

inline constexpr const char* kModuleUri = "Quelvar";

void prepare(QQmlEngine& engine);

// Qt Quick's software renderer for every window of the process, unless `environment` names a
// renderer the user chose (QT_QUICK_BACKEND, its older QMLSCENE_DEVICE, or QSG_RHI_BACKEND for a
// graphics API); true when it chose. The views are small 2D pictures that draw alike with either,
// and a GL driver loaded for them (Mesa's is tens of megabytes and a dozen threads on machines
// without a GPU) stays in the process for good, long after the windows have been let go. Call
// before the first window is made.
bool chooseSoftwareRendererUnlessUserChose(const QProcessEnvironment& environment);

// The window that `url` describes, made on `engine` with `properties` set at creation; its caller
// owns it. A view that cannot be made (a missing file, a QML error, a root that is no window)
// gives null and one line on `log`: "Cannot show <what>: <the errors>".
QQuickWindow* createWindow(QQmlEngine& engine, const QUrl& url, const QVariantMap& properties, const Logger& log,
                           const QString& what);

// Lets go of what views left in the process's caches once they are gone: the pictures Qt Quick
// keeps for a later view (for minutes, until its own timer has worked through them) and the fonts'
// glyphs and shaping. What the next view needs is made again. Call when no view exists.
void releaseCaches();

} // namespace ViewEngine

// The program's one engine for its windows and the first-run hint, made and readied when a view
// first needs it: a program whose windows stay closed carries no engine, nor the engine's loader
// thread. Once made it stays as long as the windows that own it, which the program lets go as a
// whole after a minute without an open window (DeferredWindows), rather than at each close: the
// hint keeps the engine it was given, and every opening would pay for a new one. Views made on it
// must go before it. When it goes it lets go of the caches its views filled
// (ViewEngine::releaseCaches). Main thread only.
class SharedViewEngine final {
public:
    SharedViewEngine();
    ~SharedViewEngine();
    SharedViewEngine(const SharedViewEngine&) = delete;
    SharedViewEngine& operator=(const SharedViewEngine&) = delete;

    QQmlEngine& engine();
    // Null until a view first needed it.
    QQmlEngine* existing() const { return m_engine.get(); }
    // engine(), for the classes that ask for one when they first show a view.
    ViewEngineProvider provider();

private:
    std::unique_ptr<QQmlEngine> m_engine;
};

} // namespace quelvar
