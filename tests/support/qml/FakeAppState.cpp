/*
 * Setters that ignore an equal value, and otherwise store the new one before emitting its own
 * signal and then the general one, so slots already read the new value.
 */
#include "support/qml/FakeAppState.h"

#include "core/Localization.h"

namespace quelvar::test {

void FakeAppState::setLanguage(AppLanguage language)
{
    if (language == m_language)
        return;
    m_language = language;
    Q_EMIT languageChanged();
    Q_EMIT changed();
    // Slots called directly by the two signals above have run by now, with the new language but
    // the old strings.
    Localization::updateBundle(language);
}

void FakeAppState::setLocalizationRevision(int revision)
{
    if (revision == m_localizationRevision)
        return;
    m_localizationRevision = revision;
    Q_EMIT localizationRevisionChanged();
    Q_EMIT changed();
}

void FakeAppState::setMenuBarIconStyle(MenuBarIconStyle::Value style)
{
    if (style == m_menuBarIconStyle)
        return;
    m_menuBarIconStyle = style;
    Q_EMIT menuBarIconStyleChanged();
    Q_EMIT changed();
}

void FakeAppState::setIsActive(bool active)
{
    if (active == m_isActive)
        return;
    m_isActive = active;
    Q_EMIT isActiveChanged();
    Q_EMIT changed();
}

} // namespace quelvar::test
