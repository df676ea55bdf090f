/*
 * Loads SVG icons from the program's resources, turns their data into renderers and computes where
 * a drawing lands.
 */
#include "models/IconLibrary.h"

#include <QFile>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

namespace quelvar::IconLibrary {

QByteArray bundled(const QString& name)
{
    QFile file(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

std::unique_ptr<QSvgRenderer> drawing(const QByteArray& data)
{
    if (data.isEmpty())
        return nullptr;
    auto renderer = std::make_unique<QSvgRenderer>(data);
    // An empty view box would make aspectFit divide by zero.
    if (!renderer->isValid() || renderer->viewBoxF().isEmpty())
        return nullptr;
    return renderer;
}

QRectF aspectFit(QSizeF source, const QRectF& bounds)
{
    // The smaller ratio keeps both sides inside: 36 × 18 in an 18 × 18 box scales by 0.5 to 18 ×
    // 9.
    const qreal scale = std::min(bounds.width() / source.width(), bounds.height() / source.height());
    const QSizeF drawn = source * scale;
    return QRectF(bounds.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
}

} // namespace quelvar::IconLibrary
