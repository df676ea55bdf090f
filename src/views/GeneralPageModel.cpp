/*
 * Passes the page's values between QML and the followed state by property name, keeping no copies.
 * Language and icon style are checked against their known raw values before they are written, and
 * fall back to a default when they cannot be read. One signal covers the values, so a change to
 * one observed property makes views read the others again too.
 */
#include "views/GeneralPageModel.h"

#include "foundation/LocalizedText.h"
#include "foundation/Logger.h"
#include "monitors/BatteryMonitor.h"

namespace quelvar {

namespace {

const Logger& log()
{
    static const Logger logger(QStringLiteral("Settings"));
    return logger;
}

} // namespace

GeneralPageModel::GeneralPageModel(QObject* parent)
    : QObject(parent)
{
}

void GeneralPageModel::setState(QObject* state)
{
    if (state == m_state.state())
        return;
    // These are the five properties the getters below read. A getter for one not listed here would
    // show its value but miss its later changes.
    m_state.follow(state,
                   {QStringLiteral("language"), QStringLiteral("menuBarIconStyle"), QStringLiteral("showRemainingTime"),
                    QStringLiteral("showBatteryEstimate"), QStringLiteral("batteryState")},
                   this, "refresh()");
    Q_EMIT stateChanged();
    // The new state may hold other values than the last one, so they are announced without waiting
    // for a change.
    Q_EMIT valuesChanged();
}

QString GeneralPageModel::language() const
{
    // A missing or unreadable value is shown as following the system.
    return rawValue(StateObservation::language(m_state.read("language")).value_or(AppLanguage::system));
}

void GeneralPageModel::setLanguage(const QString& language)
{
    const std::optional<AppLanguage> chosen = fromRawValue<AppLanguage>(language);
    if (!chosen) {
        log().error("Unknown language %s", language);
        return;
    }
    // No signal is emitted here: views hear of the new language when the state reports its change.
    m_state.writeLanguage("language", *chosen);
}

QVariantList GeneralPageModel::languages()
{
    QVariantList entries;
    // The entries follow the enum's case list, so a new language appears in the pop-up by itself,
    // but with an empty text until it gets a case in this switch.
    for (AppLanguage language : allCases<AppLanguage>()) {
        QString text;
        switch (language) {
        case AppLanguage::system:
            text = L(QStringLiteral("language.system"));
            break;
        // Each language is named in itself, so a user lost in a foreign one still finds their own.
        case AppLanguage::en:
            text = QStringLiteral("English");
            break;
        case AppLanguage::cs:
            text = QStringLiteral("Čeština");
            break;
        }
        entries.append(QVariantMap{{QStringLiteral("value"), rawValue(language)}, {QStringLiteral("text"), text}});
    }
    return entries;
}

QString GeneralPageModel::menuBarIconStyle() const
{
    return StateObservation::menuBarIconStyle(m_state.read("menuBarIconStyle")).value_or(MenuBarIconStyle::thumb).rawValue();
}

void GeneralPageModel::setMenuBarIconStyle(const QString& style)
{
    const std::optional<MenuBarIconStyle> chosen = MenuBarIconStyle::fromRawValue(style);
    if (!chosen) {
        log().error("Unknown menu bar icon style %s", style);
        return;
    }
    m_state.writeMenuBarIconStyle("menuBarIconStyle", *chosen);
}

bool GeneralPageModel::showRemainingTime() const
{
    // An invalid variant converts to false, so a value that cannot be read shows the option as
    // off.
    return m_state.read("showRemainingTime").toBool();
}

void GeneralPageModel::setShowRemainingTime(bool show)
{
    m_state.write("showRemainingTime", show);
}

bool GeneralPageModel::showBatteryEstimate() const
{
    return m_state.read("showBatteryEstimate").toBool();
}

void GeneralPageModel::setShowBatteryEstimate(bool show)
{
    m_state.write("showBatteryEstimate", show);
}

bool GeneralPageModel::hasBattery() const
{
    // A variant of another type yields a default-constructed State, whose own `hasBattery` is then
    // the answer.
    return m_state.read("batteryState").value<BatteryMonitor::State>().hasBattery;
}

} // namespace quelvar
