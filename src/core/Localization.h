#pragma once

#include "foundation/LocalizedText.h"
#include "models/AppLanguage.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quelvar {

// The language switch: the user's choice of interface language (or the system's) selects the
// table that L() reads and the locale that fills its arguments. Main thread only.
namespace Localization {

// Switches to `language`: its table (or, for `system`, the table of the first of the system's
// preferred languages that the program supports) and the locale of its language code, then posts
// `languageChanged`. A fixed language without a table logs and falls back to the main table.
void updateBundle(AppLanguage language);
// The code of the table that `system` selects.
QString systemLanguageCode();

// The first preferred language, in order, whose language code is one of `supported` (compared
// exactly); `fallback` when none is, even if `fallback` itself is not supported.
QString resolvedSystemLanguageCode(const QStringList& preferredLanguages, const QStringList& supported,
                                   const QString& fallback);
// The language code of a locale identifier, read from its text ("cs-CZ", "cs_CZ.UTF-8" → "cs"); the
// identifier itself when it has no leading language subtag.
QString languageCode(const QString& identifier);

// The table of language `code` when the program ships one.
std::optional<StringTable> lprojBundle(const QString& code);
// The development-language table: what is shown when no table of the chosen language exists.
StringTable mainBundle();
// The codes of the languages that have a table, sorted.
QStringList availableLanguages();

// The system's preferred interface languages, most preferred first. QLocale::system().uiLanguages()
// unless a test installs its own provider; an empty provider restores the default.
using PreferredLanguagesProvider = std::function<QStringList()>;
void setPreferredLanguagesProvider(PreferredLanguagesProvider provider);
QStringList preferredLanguages();

} // namespace Localization

} // namespace quelvar
