#include "views/ViewEngine.h"

#include "foundation/Logger.h"
#include "views/SymbolImageProvider.h"
#include "views/ViewPalette.h"

#include <QFont>
#include <QProcessEnvironment>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

// Generated with the module; registers its C++ types. Called here so that the static library's
// registration is linked in.
void qml_register_types_Quelvar();

namespace quelvar {

namespace ViewEngine {

void prepare(QQmlEngine& engine)
{
    static const bool registered = [] {
        qml_register_types_Quelvar();
        // Fusion, with outlines that stand out in the views' palette (views/style/).
        QQuickStyle::setStyle(QStringLiteral("QuelvarStyle"));
        return true;
    }();
    Q_UNUSED(registered);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (!engine.imageProvider(QString::fromLatin1(SymbolImageProvider::kProviderId)))
        engine.addImageProvider(QString::fromLatin1(SymbolImageProvider::kProviderId), new SymbolImageProvider);
}

bool chooseSoftwareRendererUnlessUserChose(const QProcessEnvironment& environment)
{
    for (const char* choice : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"}) {
        if (!environment.value(QString::fromLatin1(choice)).isEmpty())
            return false;
    }
    // Once set, it outranks the environment: hence the look at the user's choice above.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

namespace {

QString describe(const QList<QQmlError>& errors)
{
    QStringList lines;
    for (const QQmlError& error : errors)
        lines.append(error.toString());
    return lines.join(QStringLiteral("; "));
}

} // namespace

QQuickWindow* createWindow(QQmlEngine& engine, const QUrl& url, const QVariantMap& properties, const Logger& log,
                           const QString& what)
{
    QQmlComponent component(&engine, url);
    // Creating from a component that did not load crashes; its errors say why it did not.
    if (!component.isReady()) {
        const QString errors = component.isError() ? describe(component.errors())
                                                   : QStringLiteral("%1 is still loading").arg(url.toString());
        log.error("Cannot show %{public}s: %{public}s", what, errors);
        return nullptr;
    }
    QObject* const created = component.createWithInitialProperties(properties);
    auto* const window = qobject_cast<QQuickWindow*>(created);
    if (!window) {
        const QString errors = created ? QStringLiteral("%1 is no window").arg(url.toString()) : describe(component.errors());
        log.error("Cannot show %{public}s: %{public}s", what, errors);
        delete created;
        return nullptr;
    }
    // Made for C++, which decides when it goes; the engine's collector must not.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    // The controls draw with the views' one palette, not the style's own light one.
    ViewPalette::shared().applyTo(window);
    return window;
}

void releaseCaches()
{
    // Qt Quick's one public way to empty its picture cache is a window's; one never shown costs
    // no more than its objects.
    QQuickWindow().releaseResources();
    // The font caches of this thread, made anew on the next use; a font still in use keeps its own.
    QFont::cleanup();
}

} // namespace ViewEngine

SharedViewEngine::SharedViewEngine() = default;

SharedViewEngine::~SharedViewEngine()
{
    if (!m_engine)
        return;
    m_engine.reset();
    ViewEngine::releaseCaches();
}

QQmlEngine& SharedViewEngine::engine()
{
    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        ViewEngine::prepare(*m_engine);
    }
    return *m_engine;
}

ViewEngineProvider SharedViewEngine::provider()
{
    return [this] { return &engine(); };
}

} // namespace quelvar
