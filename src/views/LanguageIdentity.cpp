/*
 * Folds two properties of the followed state object into one string and signals only when that
 * string differs, so a refresh that finds the same language and revision leaves the window's
 * content alone.
 */
#include "views/LanguageIdentity.h"

namespace quelvar {

LanguageIdentity::LanguageIdentity(QObject* parent)
    : QObject(parent)
{
    refresh();
}

void LanguageIdentity::setState(QObject* state)
{
    if (state == m_state.state())
        return;
    m_state.follow(state, {QStringLiteral("language"), QStringLiteral("localizationRevision")}, this, "refresh()");
    Q_EMIT stateChanged();
    refresh();
}

void LanguageIdentity::refresh()
{
    // A language that cannot be read counts as the system language.
    const AppLanguage language = StateObservation::language(m_state.read("language")).value_or(AppLanguage::system);
    const QString key = rawValue(language) + u'-' + QString::number(m_state.read("localizationRevision").toInt());
    if (key == m_key)
        return;
    m_key = key;
    Q_EMIT keyChanged();
}

} // namespace quelvar
