#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace quelvar {

// Where icon drawings come from: the SVG data of an icon by name, empty when there is none.
// Injected so that a test can take an icon away or hand in a drawing of any shape.
using IconLookup = std::function<QByteArray(const QString& name)>;

namespace IconLibrary {

// The icons shipped with the program, ":/icons/<name>.svg". System symbol names keep their dots
// ("cup.and.saucer.fill"); a symbol drawn in two weights has one file per weight
// ("infinity.heavy", "infinity.light").
QByteArray bundled(const QString& name);

} // namespace IconLibrary

} // namespace quelvar
