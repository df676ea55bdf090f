#include "core/Brand.h"

#include "foundation/LocalizedText.h"

#include <QDir>
#include <QFileInfo>

namespace quelvar::Brand {

namespace {

// "/opt/Quelvar.app/" → "Quelvar": the last component, trailing separators ignored, with only its
// last extension removed. A leading dot starts a hidden name, not an extension.
QString lastComponentWithoutExtension(const QString& path)
{
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

QString systemSettingsName(const QString& bundleURL)
{
    const QString name = lastComponentWithoutExtension(bundleURL);
    if (name == u"Quelvar")
        return name;
    return L(QStringLiteral("app.system_name.legacy"), name);
}

} // namespace quelvar::Brand
