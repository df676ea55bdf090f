#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class QSvgRenderer;

namespace quelvar {

// Where icon drawings come from: the SVG data of an icon by name, empty when there is none.
// Injected so that a test can take an icon away or hand in a drawing of any shape.
using IconLookup = std::function<QByteArray(const QString& name)>;

namespace IconLibrary {

// The icons shipped with the program, ":/icons/<name>.svg". System symbol names keep their dots
// ("cup.and.saucer.fill"); a symbol drawn in two weights has one file per weight
// ("infinity.heavy", "infinity.light").
QByteArray bundled(const QString& name);

// A renderer for the SVG `data`, or nothing when it is empty, unreadable or has an empty view box,
// so that whatever is returned can be fitted and drawn.
std::unique_ptr<QSvgRenderer> drawing(const QByteArray& data);

// The largest rectangle of `source`'s shape that fits `bounds`, centred in it: where a drawing of
// any shape lands in a square icon.
QRectF aspectFit(QSizeF source, const QRectF& bounds);

} // namespace IconLibrary

} // namespace quelvar
