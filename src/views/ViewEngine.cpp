#include "views/ViewEngine.h"

#include "views/SymbolImageProvider.h"

#include <QQmlEngine>
#include <QQuickStyle>

// Generated with the module; registers its C++ types. Called here so that the static library's
// registration is linked in.
void qml_register_types_Quelvar();

namespace quelvar::ViewEngine {

void prepare(QQmlEngine& engine)
{
    static const bool registered = [] {
        qml_register_types_Quelvar();
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        return true;
    }();
    Q_UNUSED(registered);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    if (!engine.imageProvider(QString::fromLatin1(SymbolImageProvider::kProviderId)))
        engine.addImageProvider(QString::fromLatin1(SymbolImageProvider::kProviderId), new SymbolImageProvider);
}

} // namespace quelvar::ViewEngine
