/*
 * Builds the icon's URL from the followed state's style and activity and from the tint colour, and
 * announces it only when the string differs. The constructor, the state and tint setters and the
 * observed properties lead to refresh(), the one place that writes the URL.
 */
#include "views/BrandHeaderModel.h"

#include "foundation/LocalizedText.h"
#include "views/SymbolImageProvider.h"

namespace quelvar {

BrandHeaderModel::BrandHeaderModel(QObject* parent)
    : QObject(parent)
{
    // Fills the icon source at construction, so a view that reads it before a state is set already
    // has the default icon.
    refresh();
}

void BrandHeaderModel::setState(QObject* state)
{
    if (state == m_state.state())
        return;
    // The slot is passed by name, so renaming refresh() means changing this text as well.
    m_state.follow(state, {QStringLiteral("menuBarIconStyle"), QStringLiteral("isActive")}, this, "refresh()");
    Q_EMIT stateChanged();
    refresh();
}

void BrandHeaderModel::setVersion(const QString& version)
{
    if (version == m_version)
        return;
    m_version = version;
    Q_EMIT versionChanged();
}

void BrandHeaderModel::setIconColor(const QColor& color)
{
    if (color == m_iconColor)
        return;
    m_iconColor = color;
    Q_EMIT iconColorChanged();
    refresh();
}

QString BrandHeaderModel::versionText() const
{
    return L(QStringLiteral("tour.version"), m_version);
}

void BrandHeaderModel::refresh()
{
    // Without a readable style the tray shows its default, the thumb.
    const MenuBarIconStyle style = StateObservation::menuBarIconStyle(m_state.read("menuBarIconStyle"))
                                       .value_or(MenuBarIconStyle::thumb);
    const bool isActive = m_state.read("isActive").toBool();
    const QString source = SymbolImageProvider::menuBarIconUrl(style, isActive, m_iconColor);
    if (source == m_iconSource)
        return;
    m_iconSource = source;
    Q_EMIT iconSourceChanged();
}

} // namespace quelvar
