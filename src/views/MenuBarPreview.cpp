/*
 * Feeds a small picture of the panel from three properties of the followed state object, read
 * afresh by the getters. A change in one of them runs refresh(), which announces the icon and the
 * machine's indicators together; a new tint announces the icon alone.
 */
#include "views/MenuBarPreview.h"

#include "foundation/LocalizedText.h"
#include "monitors/BatteryMonitor.h"
#include "views/SymbolImageProvider.h"

namespace quelvar {

MenuBarPreview::MenuBarPreview(QObject* parent)
    : QObject(parent)
    , m_clock(clockText(QDateTime::currentDateTime(), Localization::locale()))
{
}

void MenuBarPreview::setState(QObject* state)
{
    if (state == m_state.state())
        return;
    // The icon follows only the style: the picture keeps the active look when a session starts or
    // ends.
    m_state.follow(state, {QStringLiteral("menuBarIconStyle"), QStringLiteral("batteryState"), QStringLiteral("isWiFiConnected")},
                   this, "refresh()");
    // Announced after follow(), so that bindings read the new object's values.
    Q_EMIT stateChanged();
    refresh();
}

bool MenuBarPreview::showsBattery() const
{
    return m_state.read("batteryState").value<BatteryMonitor::State>().hasBattery;
}

bool MenuBarPreview::showsWiFi() const
{
    return m_state.read("isWiFiConnected").toBool();
}

void MenuBarPreview::setIconColor(const QColor& color)
{
    if (color == m_iconColor)
        return;
    m_iconColor = color;
    Q_EMIT iconSourceChanged();
}

QString MenuBarPreview::iconSource() const
{
    // A missing or unknown style falls back to the thumb icon.
    const MenuBarIconStyle style = StateObservation::menuBarIconStyle(m_state.read("menuBarIconStyle"))
                                       .value_or(MenuBarIconStyle::thumb);
    return SymbolImageProvider::menuBarIconUrl(style, true, m_iconColor);
}

QString MenuBarPreview::clockText(const QDateTime& time, const QLocale& locale)
{
    // With a short time format of "HH:mm" the pattern becomes "ddd HH:mm", so an English locale
    // shows Monday 14:05 as "Mon 14:05".
    return locale.toString(time, QStringLiteral("ddd ") + locale.timeFormat(QLocale::ShortFormat));
}

} // namespace quelvar
