#pragma once

#include "models/AppLanguage.h"
#include "models/MenuBarIconStyle.h"

#include <QObject>

namespace quelvar::test {

// Stands in for the program's state object in view tests: the published values the views read,
// under the same names, each with its change signal, and the coarse `changed()` after every
// change. Setting the language switches the string tables as the real setter does, announcing the
// new value before the tables switch (the harder order for a view).
class FakeAppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(quelvar::AppLanguage language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(int localizationRevision READ localizationRevision WRITE setLocalizationRevision NOTIFY localizationRevisionChanged)
    Q_PROPERTY(quelvar::MenuBarIconStyle::Value menuBarIconStyle READ menuBarIconStyle WRITE setMenuBarIconStyle NOTIFY menuBarIconStyleChanged)
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)

public:
    explicit FakeAppState(QObject* parent = nullptr) : QObject(parent) {}

    AppLanguage language() const { return m_language; }
    void setLanguage(AppLanguage language);
    int localizationRevision() const { return m_localizationRevision; }
    void setLocalizationRevision(int revision);
    MenuBarIconStyle::Value menuBarIconStyle() const { return m_menuBarIconStyle; }
    void setMenuBarIconStyle(MenuBarIconStyle::Value style);
    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);

Q_SIGNALS:
    void languageChanged();
    void localizationRevisionChanged();
    void menuBarIconStyleChanged();
    void isActiveChanged();
    void changed();

private:
    AppLanguage m_language = AppLanguage::system;
    int m_localizationRevision = 0;
    MenuBarIconStyle::Value m_menuBarIconStyle = MenuBarIconStyle::thumb;
    bool m_isActive = false;
};

} // namespace quelvar::test
