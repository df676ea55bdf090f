#include "LookCheck.h"
#include "WholeViews.h"
#include "core/Localization.h"
#include "platform/sim/SimPanelAppearance.h"
#include "support/TestRegistry.h"
#include "views/CustomDurationSheetModel.h"
#include "views/TourStyle.h"
#include "views/ViewPalette.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

namespace {

// A way into one state of a window: what to click or trigger after it loaded.
struct Scene {
    QString name;
    SettingsTab tab;
    std::function<void(QmlHarness&)> open;
};

void trigger(QmlHarness& view, const char* name)
{
    QMetaObject::invokeMethod(view.find(QLatin1String(name)), "triggered");
    view.settle();
}

void clickNamed(QmlHarness& view, const char* name)
{
    view.click(view.find(QLatin1String(name)));
    view.settle();
}

// Opens the list of the first picker on the page.
void openFirstPicker(QmlHarness& view)
{
    QList<QQuickItem*> items;
    look::collectItems(view.window()->contentItem(), items);
    for (QQuickItem* item : std::as_const(items)) {
        if (item->inherits("QQuickComboBox") && QmlHarness::isShown(item)) {
            QMetaObject::invokeMethod(item->property("popup").value<QObject*>(), "open");
            view.settle();
            return;
        }
    }
    QFAIL("no picker on the page");
}

} // namespace

// Every window, page, sheet, menu and tour step drawn in a light and in a dark application
// palette, in English and Czech: every visible text stands out from what is drawn behind it (4.5:1,
// large titles 3:1), since the controls and the views' own colours come from one palette, and every
// control's edge from what surrounds it (3:1). The accent fills stay the accent under white.
// Pictures of each for review.
class ViewContrastTest : public QObject {
    Q_OBJECT

    std::unique_ptr<WholeViews> m_views;
    std::unique_ptr<ScopedApplicationPalette> m_palette;
    QString m_look;

    // The palette and language of the row, and a machine with something on every page.
    void prepare()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        m_palette = std::make_unique<ScopedApplicationPalette>(dark ? darkApplicationPalette() : ViewPalette::lightPalette());
        m_look = QStringLiteral("%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), language);
        m_views->state().setLanguage(language == QLatin1String("cs") ? AppLanguage::cs : AppLanguage::en);
        m_views->furnish();
    }

    // Checks the window as drawn now and keeps its picture.
    void check(QmlHarness& view, const QString& scene)
    {
        view.settle();
        const QStringList faults = lookFaults(view.window(), QStringLiteral("look-%1-%2").arg(m_look, scene));
        QVERIFY(QFileInfo::exists(QDir(QmlHarness::artifactsFolder()).filePath(QStringLiteral("look-%1-%2.png").arg(m_look, scene))));
        QVERIFY2(faults.isEmpty(), qPrintable(scene + QStringLiteral(":\n") + faults.join(u'\n')));
    }

    // Texts too faint on what is behind them, and controls whose edges are too faint on what
    // surrounds them. The window's picture is taken once, checked for the edges and kept as
    // `pictureName` for people to look at; the texts are checked on one taken without them.
    static QStringList lookFaults(QQuickWindow* window, const QString& pictureName)
    {
        const QImage picture = window->grabWindow();
        picture.save(QDir(QmlHarness::artifactsFolder()).filePath(pictureName + QStringLiteral(".png")));
        return textContrastFaults(window) + controlBorderFaults(window, picture);
    }

private Q_SLOTS:
    void init() { m_views = std::make_unique<WholeViews>(); }

    void cleanup()
    {
        m_views.reset();
        m_palette.reset();
        ViewPalette::shared().follow(nullptr);
        Localization::updateBundle(AppLanguage::en);
    }

    void settingsWindow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        for (bool dark : {false, true}) {
            for (const char* language : {"en", "cs"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(dark ? "dark" : "light", language)))
                    << dark << QString::fromLatin1(language);
        }
    }

    // The four pages, the Manage menu and an open picker, and each sheet and question.
    void settingsWindow()
    {
        prepare();
        const QList<Scene> scenes{
            {QStringLiteral("general"), SettingsTab::general, {}},
            {QStringLiteral("profiles"), SettingsTab::profiles, {}},
            {QStringLiteral("activation"), SettingsTab::activation, {}},
            {QStringLiteral("protection"), SettingsTab::protection, {}},
            {QStringLiteral("profiles-manage"), SettingsTab::profiles, [](QmlHarness& view) { clickNamed(view, "settings.profiles.manage"); }},
            {QStringLiteral("profiles-picker"), SettingsTab::profiles, openFirstPicker},
            {QStringLiteral("profiles-compare"), SettingsTab::profiles, [](QmlHarness& view) { clickNamed(view, "settings.profiles.dock.compare"); }},
            {QStringLiteral("profiles-new"), SettingsTab::profiles, [](QmlHarness& view) { trigger(view, "settings.profiles.manage.new"); }},
            {QStringLiteral("profiles-rename"), SettingsTab::profiles, [](QmlHarness& view) { trigger(view, "settings.profiles.manage.rename"); }},
            {QStringLiteral("profiles-delete"), SettingsTab::profiles, [](QmlHarness& view) { trigger(view, "settings.profiles.manage.delete"); }},
            {QStringLiteral("activation-network"), SettingsTab::activation, [](QmlHarness& view) { clickNamed(view, "settings.wifi.addManual"); }},
            {QStringLiteral("activation-remove"), SettingsTab::activation, [](QmlHarness& view) { clickNamed(view, "settings.wifi.list.row.1.button"); }},
        };
        for (const Scene& scene : scenes) {
            auto view = m_views->settings(scene.tab, {960, 1400});
            QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
            if (scene.open)
                scene.open(*view);
            check(*view, QStringLiteral("settings-") + scene.name);
            if (QTest::currentTestFailed())
                return;
        }
    }

    void tour_data() { settingsWindow_data(); }

    // The greeting of a first launch and of an update, and every step of the update's tour.
    void tour()
    {
        prepare();
        for (const bool update : {false, true}) {
            auto view = m_views->tour(update, {720, 1000});
            QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
            check(*view, update ? QStringLiteral("tour-welcome-update") : QStringLiteral("tour-welcome-first"));
            if (!update || QTest::currentTestFailed())
                continue;
            for (const char* step : {"whatsNew", "basics", "closedLid", "activation", "battery", "done"}) {
                m_views->step(*view, QLatin1String(step));
                check(*view, QStringLiteral("tour-") + QLatin1String(step));
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    void customDuration_data() { settingsWindow_data(); }

    // The custom-duration panel in both of its modes and with the hint that the time is
    // tomorrow's. Each shows whole in the window as it opened: a window manager may refuse a
    // window a new size, so the panel must not need one.
    void customDuration()
    {
        prepare();
        CustomDurationWindow panel;
        QQuickWindow* window = panel.window();
        QVERIFY(window);
        auto* const model = window->property("sheetModel").value<CustomDurationSheetModel*>();
        QVERIFY(model);
        QmlHarness::settle(window);
        const QSize opened = window->size();
        for (const char* mode : {"until", "duration", "until-tomorrow"}) {
            const QString scene = QLatin1String(mode);
            QQuickItem* button = QmlHarness::find(window, QStringLiteral("customDuration.mode.") + scene.section(u'-', 0, 0));
            QVERIFY2(button, mode);
            QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
            // Noon on the panel's clock: five to eight is tomorrow's.
            if (scene.endsWith(QLatin1String("tomorrow"))) {
                model->setTargetHour(7);
                model->setTargetMinute(55);
            }
            QmlHarness::settle(window);
            QCOMPARE(window->size(), opened);
            const QRectF buttons = QmlHarness::sceneRect(QmlHarness::find(window, QStringLiteral("customDuration.cancel")))
                | QmlHarness::sceneRect(QmlHarness::find(window, QStringLiteral("customDuration.activate")));
            QVERIFY2(QRectF(QPointF(0, 0), QSizeF(window->size())).contains(buttons),
                     qPrintable(QStringLiteral("%1: the buttons lie at %2,%3 %4x%5 in a window of %6x%7")
                                    .arg(scene)
                                    .arg(buttons.x())
                                    .arg(buttons.y())
                                    .arg(buttons.width())
                                    .arg(buttons.height())
                                    .arg(window->width())
                                    .arg(window->height())));
            const QStringList faults = lookFaults(window, QStringLiteral("look-%1-custom-%2").arg(m_look, scene));
            QVERIFY2(faults.isEmpty(), qPrintable(scene + QStringLiteral(":\n") + faults.join(u'\n')));
        }
    }

    void everyOutlinedControl_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QByteArray>("control");
        // Open its popups (a picker's list, a menu) before looking.
        QTest::addColumn<bool>("open");
        const std::tuple<const char*, const char*, bool> controls[] = {
            {"button", "Button { text: \"Go\" }", false},
            {"toolButton-checked", "ToolButton { text: \"Go\"; checkable: true; checked: true }", false},
            {"comboBox", "ComboBox { model: [\"One\", \"Two\"] }", false},
            {"comboBox-open", "ComboBox { model: [\"One\", \"Two\"] }", true},
            {"menu", "Button { text: \"More\"; Menu { MenuItem { text: \"One\" } } }", true},
            {"checkBox", "CheckBox { text: \"Tick\"; checked: true }", false},
            {"radioButton", "RadioButton { text: \"Pick\" }", false},
            {"switch-off", "Switch {}", false},
            {"switch-on", "Switch { checked: true }", false},
            {"slider", "Slider { value: 0.3 }", false},
            {"spinBox", "SpinBox { value: 5 }", false},
            {"textField", "TextField { text: \"Typed\" }", false},
        };
        for (bool dark : {false, true}) {
            for (const auto& [name, control, open] : controls)
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(dark ? "dark" : "light", name))) << dark << QByteArray(control) << open;
        }
    }

    // Each control the style outlines, the ones no window uses yet included, on the window: its
    // edge stands out.
    void everyOutlinedControl()
    {
        QFETCH(bool, dark);
        QFETCH(QByteArray, control);
        QFETCH(bool, open);
        ScopedApplicationPalette palette(dark ? darkApplicationPalette() : ViewPalette::lightPalette());
        QmlHarness view;
        view.loadSource("import QtQuick\nimport QtQuick.Controls\nPane {\npadding: 20\n" + control + "\n}", {}, {240, 160});
        // A menu lies among the objects; a picker's list is its property.
        for (QObject* object : view.root()->findChildren<QObject*>()) {
            QObject* const popup = object->inherits("QQuickPopup") ? object : object->property("popup").value<QObject*>();
            if (open && popup)
                QMetaObject::invokeMethod(popup, "open");
        }
        view.settle();
        QVERIFY2(view.errors().isEmpty() && view.warnings().isEmpty(), qPrintable((view.errors() + view.warnings()).join(u'\n')));
        int measured = 0;
        const QStringList faults = controlBorderFaults(view.window(), &measured);
        QVERIFY2(measured > 0, "no edge drawn");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The desktop's preference (as the panel's appearance reads it from the portal) turns the
    // views dark even where the application's palette is the light default, and back: windows,
    // their controls and the views' own inks all follow at once, and still read.
    void desktopPreferenceDecides()
    {
        ScopedApplicationPalette light(ViewPalette::lightPalette());
        SimPanelAppearance appearance;
        ViewPalette::shared().follow(&appearance);
        auto settings = m_views->settings(SettingsTab::general);
        QmlHarness& view = *settings;
        const auto windowColour = [&view] {
            return view.window()->property("palette").value<QObject*>()->property("window").value<QColor>();
        };
        QVERIFY(!TourStyle::isDark());
        // A tray's own colour says nothing about the desktop.
        appearance.setReading({PanelAppearance::Shade::dark, 0xffffff, PanelAppearance::Shade::unknown});
        QVERIFY(!TourStyle::isDark());
        appearance.setReading({PanelAppearance::Shade::light, std::nullopt, PanelAppearance::Shade::dark});
        QVERIFY(TourStyle::isDark());
        QCOMPARE(windowColour(), ViewPalette::darkPalette().color(QPalette::Window));
        QCOMPARE(view.root()->property("color").value<QColor>(), ViewPalette::darkPalette().color(QPalette::Window));
        view.settle();
        const QStringList faults = lookFaults(view.window(), QStringLiteral("look-portal-dark-general"));
        appearance.setReading({PanelAppearance::Shade::unknown, std::nullopt, PanelAppearance::Shade::unknown});
        QVERIFY(!TourStyle::isDark());
        QCOMPARE(windowColour(), ViewPalette::lightPalette().color(QPalette::Window));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QUELVAR_TEST(ViewContrastTest);
#include "ViewContrastTest.moc"
