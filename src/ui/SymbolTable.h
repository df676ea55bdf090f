#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace quelvar {

// The symbols the views show, by the names the rows and actions carry ("gearshape",
// "checkmark.shield"). Each name maps to a drawing of the program's own (":/icons/<drawing>.svg",
// black on transparent, tinted when drawn) and, where the desktop's icon theme has the same
// meaning, to a freedesktop icon name for places that show theme icons (menus).
namespace SymbolTable {

// Every symbol name in the table.
QStringList names();
// The drawing of `symbol`, or an empty string when the table has none.
QString drawingName(const QString& symbol);
// The freedesktop icon name for `symbol`, or an empty string when the theme has no such meaning.
QString themeName(const QString& symbol);

// `symbol` drawn aspect-fit and centred in `pixels`, in `color`. A name the table lacks, or a
// drawing that cannot be read, is logged and drawn as "questionmark.circle".
QImage render(const QString& symbol, QSize pixels, const QColor& color);
// Inks every covered pixel of `image` in `color`, keeping its alpha: the tint of a mask.
QImage tinted(QImage image, const QColor& color);

inline constexpr const char* kFallbackSymbol = "questionmark.circle";

} // namespace SymbolTable

} // namespace quelvar
