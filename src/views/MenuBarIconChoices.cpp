/*
 * Builds the picker's tiles anew at each reading and keeps nothing but the tint colour. Both
 * drawings' URLs are made with that colour, which is why a new colour announces the whole list.
 */
#include "views/MenuBarIconChoices.h"

#include "models/MenuBarIconStyle.h"
#include "views/SymbolImageProvider.h"

namespace quelvar {

void MenuBarIconChoices::setIconColor(const QColor& color)
{
    if (color == m_iconColor)
        return;
    m_iconColor = color;
    Q_EMIT stylesChanged();
}

QVariantList MenuBarIconChoices::styles() const
{
    QVariantList styles;
    // One style gives one tile with two drawings; the false and true arguments select the inactive
    // and the active look.
    for (const MenuBarIconStyle& style : MenuBarIconStyle::allCases()) {
        styles.append(QVariantMap{
            {QStringLiteral("value"), style.rawValue()},
            {QStringLiteral("name"), style.displayName()},
            {QStringLiteral("inactiveSource"), SymbolImageProvider::menuBarIconUrl(style, false, m_iconColor)},
            {QStringLiteral("activeSource"), SymbolImageProvider::menuBarIconUrl(style, true, m_iconColor)},
        });
    }
    return styles;
}

} // namespace quelvar
