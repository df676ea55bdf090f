#include "models/IconLibrary.h"

#include <QFile>

namespace quelvar::IconLibrary {

QByteArray bundled(const QString& name)
{
    QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace quelvar::IconLibrary
