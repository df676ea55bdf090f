#include "core/Localization.h"

#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"

#include <QDir>
#include <QLocale>

namespace quelvar {

namespace {

const Logger& logger()
{
    static const Logger instance(QStringLiteral("Localization"));
    return instance;
}

// Where the system's preferred languages come from; tests replace it.
Localization::PreferredLanguagesProvider& preferredLanguagesProvider()
{
    static Localization::PreferredLanguagesProvider provider;
    return provider;
}

} // namespace

namespace Localization {

QString languageCode(const QString& identifier)
{
    // Read from the text, not through QLocale: QLocale maps a language it does not know to "C",
    // which would hide the identifier. POSIX names ("cs_CZ.UTF-8", "cs@euro") end the subtag too.
    qsizetype end = 0;
    while (end < identifier.size() && !QStringView(u"-_.@").contains(identifier[end]))
        ++end;
    if (end == 0)
        return identifier;
    return identifier.left(end).toLower();
}

QString resolvedSystemLanguageCode(const QStringList& preferredLanguages, const QStringList& supported,
                                   const QString& fallback)
{
    for (const QString& identifier : preferredLanguages) {
        const QString code = languageCode(identifier);
        if (supported.contains(code))
            return code;
    }
    return fallback;
}

std::optional<StringTable> lprojBundle(const QString& code)
{
    StringTable table = StringTable::load(code, tableRoot());
    if (!table.isValid())
        return std::nullopt;
    return table;
}

StringTable mainBundle()
{
    return StringTable::load(QString::fromLatin1(kDevelopmentLanguage), tableRoot());
}

QStringList availableLanguages()
{
    return QDir(tableRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

QString systemLanguageCode()
{
    // Where none of the system's languages is supported, the closest table the program has for
    // them, else the development language.
    const QStringList preferred = preferredLanguages();
    const QString fallback = resolvedSystemLanguageCode(preferred, availableLanguages(),
                                                        QString::fromLatin1(kDevelopmentLanguage));
    return resolvedSystemLanguageCode(preferred, {QStringLiteral("cs"), QStringLiteral("en")}, fallback);
}

void updateBundle(AppLanguage language)
{
    QString code;
    std::optional<StringTable> table;
    if (language == AppLanguage::system) {
        code = systemLanguageCode();
        table = lprojBundle(code);
    } else {
        code = rawValue(language);
        table = lprojBundle(code);
        if (!table)
            logger().error("Missing %s.lproj bundle — falling back to main bundle", code);
    }
    setBundle(table ? std::move(*table) : mainBundle(), QLocale(code));
    NotificationCenter::shared().post(QString::fromLatin1(languageChanged));
}

void setPreferredLanguagesProvider(PreferredLanguagesProvider provider)
{
    preferredLanguagesProvider() = std::move(provider);
}

QStringList preferredLanguages()
{
    const PreferredLanguagesProvider& provider = preferredLanguagesProvider();
    return provider ? provider() : QLocale::system().uiLanguages();
}

} // namespace Localization

} // namespace quelvar
