#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

#include <functional>

namespace quelvar::MenuSymbols {

// The icon a menu item shows for a symbol name ("bolt.slash"): the desktop theme's icon when the
// symbol table names one the theme has, else the program's own drawing in the menu's text colour.
// Icons are drawn once per symbol and colour and kept, as the menu is built on every opening.
QIcon icon(const QString& symbol);

// A template image (black ink on transparent) as a menu icon in the menu's text colour.
QIcon templateIcon(const QImage& image);
// The same for a template image known by a name: drawn once per name and colour and kept.
QIcon templateIcon(const QString& name, const std::function<QImage()>& draw);

} // namespace quelvar::MenuSymbols
