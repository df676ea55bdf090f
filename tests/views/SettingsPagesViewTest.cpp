#include "AccentCheck.h"
#include "LookCheck.h"
#include "WholeViews.h"
#include "core/AppState.h"
#include "core/Localization.h"
#include "foundation/LocalizedText.h"
#include "foundation/NotificationCenter.h"
#include "support/AppStateFixture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/LaunchAtLoginToggle.h"
#include "views/SettingsNavigation.h"
#include "views/TourStyle.h"
#include "views/UiStyle.h"
#include "views/ViewPalette.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

using namespace quelvar;
using quelvar::test::AppStateFixture;
using quelvar::test::QmlHarness;

// The Profiles, Activation and Protection pages in the settings window's content: each page loads
// cleanly in both languages and looks (pictures for review), and each sheet and question works
// end to end through clicks and keys, counted in and out on the navigation.
class SettingsPagesViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppStateFixture> m_fixture;
    std::unique_ptr<SettingsNavigation> m_navigation;
    std::unique_ptr<LaunchAtLoginToggle> m_launchAtLogin;

    AppState& state() { return m_fixture->state(); }

    std::unique_ptr<QmlHarness> loadView(SettingsTab tab, QSize size = {960, 700})
    {
        return test::loadSettingsView(state(), *m_navigation, *m_launchAtLogin, tab, size);
    }

    void key(QmlHarness& view, Qt::Key key)
    {
        QTest::keyClick(view.window(), key);
        view.settle();
    }

    // A machine with something on every page.
    void furnish() { test::furnishEveryPage(*m_fixture, *m_navigation); }

    // The same, seen in `language` and in the modern or classic look.
    void furnish(const QString& language, bool modern)
    {
        UiStyle::setDefaultModern(modern);
        state().setLanguage(language == QLatin1String("cs") ? AppLanguage::cs : AppLanguage::en);
        furnish();
    }

private Q_SLOTS:
    void init()
    {
        Localization::updateBundle(AppLanguage::en);
        m_fixture = std::make_unique<AppStateFixture>();
        m_fixture->build();
        m_navigation = std::make_unique<SettingsNavigation>();
        m_launchAtLogin = std::make_unique<LaunchAtLoginToggle>(LaunchAtLoginToggle::LoginItem{}, nullptr);
    }

    void cleanup()
    {
        m_launchAtLogin.reset();
        m_navigation.reset();
        m_fixture.reset();
        UiStyle::setDefaultModern(true);
        Localization::updateBundle(AppLanguage::en);
    }

    void pages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("modern");
        for (const char* language : {"en", "cs"}) {
            for (bool modern : {true, false})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(QLatin1String(language), modern ? "modern" : "classic")))
                    << QString::fromLatin1(language) << modern;
        }
    }

    // Every page loads without a QML warning and shows what the state holds; the pictures are for
    // people to review (named apart from the settings window test's empty pages).
    void pages()
    {
        QFETCH(QString, language);
        QFETCH(bool, modern);
        furnish(language, modern);
        const QString look = modern ? QStringLiteral("modern") : QStringLiteral("classic");
        for (SettingsTab tab : {SettingsTab::profiles, SettingsTab::activation, SettingsTab::protection}) {
            auto view = loadView(tab, {960, 1400});
            QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
            QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("settings.page.") + rawValue(tab))));
            QVERIFY(QFileInfo::exists(view->screenshot(QStringLiteral("settings-furnished-%1-%2-%3").arg(rawValue(tab), language, look))));
        }
        auto view = loadView(SettingsTab::profiles);
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("settings.profiles.dock.apply"))));
        view->click(view->find(QStringLiteral("settings.profiles.dock.compare")));
        QVERIFY(QFileInfo::exists(view->screenshot(QStringLiteral("settings-comparison-%1-%2").arg(language, look))));
    }

    // Compare opens the comparison over the window, counted as an open sheet; Escape closes it
    // and changes nothing. Apply in the dock brings the session up to date.
    void comparisonAndApply()
    {
        furnish();
        auto view = loadView(SettingsTab::profiles);
        view->click(view->find(QStringLiteral("settings.profiles.dock.compare")));
        QQuickItem* comparison = view->find(QStringLiteral("settings.profiles.comparison"));
        QVERIFY(QmlHarness::isShown(comparison));
        QCOMPARE(m_navigation->openSheets(), 1);
        // The running session still has the pip the profile has since switched off: that value
        // alone is accented.
        auto runningColour = [&](const char* setting) {
            return view->find(QStringLiteral("settings.profiles.comparison.row.%1.running").arg(QLatin1String(setting)))->property("color").value<QColor>();
        };
        QCOMPARE(runningColour("heartbeatPipEnabled"), TourStyle::accentInkColor());
        QVERIFY(runningColour("assertionType") != TourStyle::accentInkColor());
        QVERIFY(runningColour("guardianHours") != TourStyle::accentInkColor());
        key(*view, Qt::Key_Escape);
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("settings.profiles.comparison"))));
        QCOMPARE(m_navigation->openSheets(), 0);

        QVERIFY(state().hasPendingSessionChanges());
        view->click(view->find(QStringLiteral("settings.profiles.dock.apply")));
        QVERIFY(!state().hasPendingSessionChanges());
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("settings.profiles.dock.apply"))));
    }

    // The comparison is one grid at the window's first size: each column starts at one x in every
    // row, header included, and no value is broken inside a word.
    void comparisonIsOneGrid_data() { pages_data(); }

    void comparisonIsOneGrid()
    {
        QFETCH(QString, language);
        QFETCH(bool, modern);
        furnish(language, modern);
        auto view = loadView(SettingsTab::profiles);
        view->click(view->find(QStringLiteral("settings.profiles.dock.compare")));
        QQuickItem* header = view->find(QStringLiteral("settings.profiles.comparison.header"));
        QVERIFY(QmlHarness::isShown(header));
        const QList<QQuickItem*> headings = header->childItems();
        QCOMPARE(headings.size(), 4);

        int rows = 0;
        for (const QVariant& entry : view->find(QStringLiteral("settings.profiles.comparison"))->property("model").value<QObject*>()->property("comparisonRows").toList()) {
            const QString row = QStringLiteral("settings.profiles.comparison.row.") + entry.toMap().value(QStringLiteral("setting")).toString();
            const QStringList columns{QStringLiteral(".title"), QStringLiteral(".default"), QStringLiteral(".selected"), QStringLiteral(".running")};
            for (int column = 0; column < columns.size(); ++column) {
                QQuickItem* cell = view->find(row + columns[column]);
                QVERIFY2(cell, qPrintable(row + columns[column]));
                QCOMPARE(QmlHarness::sceneRect(cell).x(), QmlHarness::sceneRect(headings[column]).x());
                QCOMPARE(cell->width(), headings[column]->width());
                const QString text = QmlHarness::text(cell);
                const QFontMetricsF metrics(cell->property("font").value<QFont>());
                for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
                    QVERIFY2(metrics.horizontalAdvance(word) <= cell->width(), qPrintable(row + columns[column] + ": " + word));
                if (!text.contains(u' '))
                    QCOMPARE(cell->property("lineCount").toInt(), 1);
            }
            ++rows;
        }
        QCOMPARE(rows, 17);
    }

    // An add-profile request while the rename sheet is open (it comes as a notification: the sheet
    // keeps the sidebar out of reach) swaps it for the new-profile sheet: one sheet, still counted
    // once. Saving a name there adds and selects the profile.
    void newProfileRequestSwapsTheRenameSheet()
    {
        furnish();
        const int before = int(state().profiles().size());
        auto view = loadView(SettingsTab::profiles);
        QMetaObject::invokeMethod(view->find(QStringLiteral("settings.profiles.manage.rename")), "triggered");
        view->settle();
        QQuickItem* title = view->find(QStringLiteral("settings.profiles.editor.title"));
        QCOMPARE(QmlHarness::text(title), L(QStringLiteral("profile.edit_title")));
        NotificationCenter::shared().post(QStringLiteral("com.mirtel.newProfile"));
        view->settle();
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.profiles.editor.title"))), L(QStringLiteral("profile.new_title")));
        QCOMPARE(m_navigation->openSheets(), 1);
        view->type(view->find(QStringLiteral("settings.profiles.editor.name")), QStringLiteral("Evening"));
        view->click(view->find(QStringLiteral("settings.profiles.editor.save")));
        view->settle();
        QCOMPARE(state().profiles().size(), before + 1);
        QCOMPARE(state().profiles().last().name, QStringLiteral("Evening"));
        QCOMPARE(m_navigation->selectedProfileID(), std::optional(state().profiles().last().id));
        QCOMPARE(m_navigation->openSheets(), 0);
    }

    // The page's main actions (Start/Stop, Apply, the name sheet's Save) are filled with the accent
    // and lettered legibly on it, in both languages and looks.
    void prominentButtonsCarryTheAccent_data() { pages_data(); }

    void prominentButtonsCarryTheAccent()
    {
        QFETCH(QString, language);
        QFETCH(bool, modern);
        furnish(language, modern);
        auto view = loadView(SettingsTab::profiles);
        for (const char* name : {"settings.profiles.startStop", "settings.profiles.dock.apply"}) {
            QQuickItem* button = view->find(QLatin1String(name));
            const QString fault = test::accentFault(view->window(), button, test::labelOf(button));
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QMetaObject::invokeMethod(view->find(QStringLiteral("settings.profiles.manage.new")), "triggered");
        view->settle();
        QQuickItem* save = view->find(QStringLiteral("settings.profiles.editor.save"));
        QVERIFY(!save->isEnabled());
        QVERIFY(!test::sameColour(test::drawnFill(view->window(), save), TourStyle::accentColor()));
        QCOMPARE(test::labelOf(save)->property("color").value<QColor>(), save->property("palette").value<QObject*>()->property("disabled").value<QObject*>()->property("buttonText").value<QColor>());
        view->type(view->find(QStringLiteral("settings.profiles.editor.name")), QStringLiteral("Evening"));
        const QString fault = test::accentFault(view->window(), save, test::labelOf(save));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(QFileInfo::exists(view->screenshot(QStringLiteral("settings-profiles-new-%1-%2").arg(language, modern ? QStringLiteral("modern") : QStringLiteral("classic")))));
    }

    // The section picker marks the chosen section with the accent and leaves the others plain; a
    // click or an arrow key chooses another.
    void sectionPickerShowsTheChoice()
    {
        furnish();
        auto view = loadView(SettingsTab::profiles);
        const QString picker = QStringLiteral("settings.profiles.section");
        auto segment = [&](const char* section) { return view->find(picker + u'.' + QLatin1String(section)); };
        auto text = [&](const char* section) { return view->find(picker + u'.' + QLatin1String(section) + QStringLiteral(".text")); };
        auto shows = [&](const char* chosen) -> QString {
            for (const char* section : {"session", "battery", "sound", "reminders"}) {
                if (qstrcmp(section, chosen) == 0) {
                    if (const QString fault = test::accentFault(view->window(), segment(section), text(section)); !fault.isEmpty())
                        return fault;
                } else if (!text(section) || !test::sameColour(test::drawnFill(view->window(), segment(section)), TourStyle::cardColor())
                           || text(section)->property("color").value<QColor>() != TourStyle::primaryColor()) {
                    return QStringLiteral("%1 is not plain").arg(QLatin1String(section));
                }
            }
            return {};
        };
        QString fault = shows("session");
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        view->click(segment("sound"));
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("settings.profiles.fields"))));
        QCOMPARE(view->find(QStringLiteral("settings.page.profiles"))->property("section").toString(), QStringLiteral("sound"));
        // The pointer rests on the segment it chose; the picture is read without it.
        QTest::mouseMove(view->window(), QPoint(1, 1));
        view->settle();
        fault = shows("sound");
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        view->find(picker)->forceActiveFocus(Qt::TabFocusReason);
        key(*view, Qt::Key_Right);
        QCOMPARE(view->find(QStringLiteral("settings.page.profiles"))->property("section").toString(), QStringLiteral("reminders"));
        key(*view, Qt::Key_Right);
        QCOMPARE(view->find(QStringLiteral("settings.page.profiles"))->property("section").toString(), QStringLiteral("reminders"));
        key(*view, Qt::Key_Left);
        QCOMPARE(view->find(QStringLiteral("settings.page.profiles"))->property("section").toString(), QStringLiteral("sound"));
    }

    // A sheet with a name field opens with the field focused and its text selected: what the user
    // types at once replaces it, and Return saves, with no click first. The request that replaces an open sheet
    // focuses the new one's field too.
    void sheetsOpenWithTheirFieldFocused_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("field");
        QTest::newRow("new profile") << "settings.profiles.manage.new" << "settings.profiles.editor.name";
        QTest::newRow("rename") << "settings.profiles.manage.rename" << "settings.profiles.editor.name";
        QTest::newRow("new profile over rename") << "rename, then new" << "settings.profiles.editor.name";
        QTest::newRow("typed network") << "settings.wifi.addManual" << "settings.wifi.manual.field";
    }

    void sheetsOpenWithTheirFieldFocused()
    {
        QFETCH(QString, open);
        QFETCH(QString, field);
        furnish();
        const bool network = open.startsWith(QLatin1String("settings.wifi"));
        auto view = loadView(network ? SettingsTab::activation : SettingsTab::profiles);
        view->window()->requestActivate();
        if (network) {
            view->click(view->find(open));
        } else if (open == QLatin1String("rename, then new")) {
            QMetaObject::invokeMethod(view->find(QStringLiteral("settings.profiles.manage.rename")), "triggered");
            view->settle();
            NotificationCenter::shared().post(QStringLiteral("com.mirtel.newProfile"));
        } else {
            QMetaObject::invokeMethod(view->find(open), "triggered");
        }
        view->settle();
        QQuickItem* input = view->find(field);
        QVERIFY(QmlHarness::isShown(input));
        QVERIFY(input->hasActiveFocus());
        // A name already there is selected, so what is typed replaces it.
        QCOMPARE(input->property("selectedText").toString(), QmlHarness::text(input));

        // Typed straight at the window, as a person would.
        for (const QChar c : QStringLiteral("Evening"))
            QTest::sendKeyEvent(QTest::Click, view->window(), Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        key(*view, Qt::Key_Return);
        QVERIFY(!QmlHarness::isShown(view->find(field)));
        QCOMPARE(m_navigation->openSheets(), 0);
        if (network)
            QCOMPARE(state().trustedNetworks().last().ssid, QStringLiteral("Evening"));
        else
            QVERIFY(std::any_of(state().profiles().cbegin(), state().profiles().cend(),
                                [](const Profile& profile) { return profile.name == QLatin1String("Evening"); }));
    }

    // Delete asks first; Cancel keeps the profile, Delete removes it and selects Default while
    // its session keeps running.
    void deleteIsConfirmed()
    {
        furnish();
        const Profile running = state().profiles().first();
        auto view = loadView(SettingsTab::profiles);
        QQuickItem* deleteItem = view->find(QStringLiteral("settings.profiles.manage.delete"));
        QMetaObject::invokeMethod(deleteItem, "triggered");
        view->settle();
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("settings.profiles.confirmDelete.message"))));
        view->click(view->find(QStringLiteral("settings.profiles.confirmDelete.cancel")));
        view->settle();
        QCOMPARE(state().profiles().first(), running);
        QCOMPARE(m_navigation->openSheets(), 0);

        QMetaObject::invokeMethod(deleteItem, "triggered");
        view->settle();
        view->click(view->find(QStringLiteral("settings.profiles.confirmDelete.confirm")));
        view->settle();
        QVERIFY(state().profiles().first().id != running.id);
        QCOMPARE(m_navigation->selectedProfileID(), std::nullopt);
        QCOMPARE(state().activeProfileID(), std::optional(running.id));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.profiles.startStop"))), L(QStringLiteral("profile.inheritance.start")));
    }

    // At the window's smallest size every page keeps a margin between what it shows and the
    // window's bottom edge (or the dock's), at its top and scrolled to its end, in both looks: a
    // page a little taller than the window does not run its last card into the edge.
    void lastCardKeepsAMargin_data()
    {
        QTest::addColumn<bool>("modern");
        QTest::newRow("modern") << true;
        QTest::newRow("classic") << false;
    }

    void lastCardKeepsAMargin()
    {
        QFETCH(bool, modern);
        furnish(QStringLiteral("en"), modern);
        auto view = loadView(SettingsTab::general, {820, 640});
        QStringList faults;
        for (SettingsTab tab : {SettingsTab::general, SettingsTab::profiles, SettingsTab::activation, SettingsTab::protection}) {
            test::showEachGroup(*view, *m_navigation, tab, [&](const QString& group) {
                const QString page = rawValue(tab) + (group.isEmpty() ? QString() : u'-' + group);
                QList<QQuickItem*> items;
                test::look::collectItems(view->find(QStringLiteral("settings.pageLoader")), items);
                const auto scroller = std::find_if(items.cbegin(), items.cend(), [](const QQuickItem* item) { return item->inherits("QQuickScrollView"); });
                QVERIFY2(scroller != items.cend(), qPrintable(page));
                auto* flickable = (*scroller)->property("contentItem").value<QQuickItem*>();
                // The page's column of cards, inside the scrolled content.
                const QQuickItem* column = flickable->childItems().first()->childItems().first()->childItems().first();
                const qreal end = std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
                for (const qreal scrolled : {qreal(0), end}) {
                    flickable->setProperty("contentY", scrolled);
                    view->settle();
                    qreal lowest = 0;
                    for (const QQuickItem* card : column->childItems()) {
                        if (QmlHarness::isShown(card))
                            lowest = std::max(lowest, test::look::seenRect(card, view->window()).bottom());
                    }
                    const qreal margin = QmlHarness::sceneRect(*scroller).bottom() - lowest;
                    if (margin < 16) {
                        const QString where = scrolled > 0 ? QStringLiteral("end") : QStringLiteral("top");
                        faults.append(page + QStringLiteral(", at its %1: %2 px below the lowest card").arg(where).arg(margin));
                        view->screenshot(QStringLiteral("settings-smallest-%1-%2-%3").arg(page, where, modern ? QStringLiteral("modern") : QStringLiteral("classic")));
                    }
                }
            });
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // A sheet or question dims the page behind it, in a light window and a dark one, and the page
    // comes back as it was when the sheet goes.
    void sheetsDimThePage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<SettingsTab>("tab");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("sheetPart");
        for (bool dark : {false, true}) {
            const char* look = dark ? "dark" : "light";
            QTest::addRow("%s, delete question", look) << dark << SettingsTab::profiles << "settings.profiles.manage.delete"
                                                       << "settings.profiles.confirmDelete.message";
            QTest::addRow("%s, network sheet", look) << dark << SettingsTab::activation << "settings.wifi.addManual"
                                                     << "settings.wifi.manual.field";
        }
    }

    void sheetsDimThePage()
    {
        QFETCH(bool, dark);
        QFETCH(SettingsTab, tab);
        QFETCH(QString, opener);
        QFETCH(QString, sheetPart);
        const test::ScopedApplicationPalette palette(dark ? test::darkApplicationPalette() : ViewPalette::lightPalette());
        furnish();
        auto view = loadView(tab);
        // The page's own background, far from where the sheet lies.
        const QPoint pageCorner(view->window()->width() - 6, view->window()->height() - 6);
        const auto pageColour = [&] {
            const QImage picture = view->window()->grabWindow();
            return picture.pixelColor(pageCorner * picture.devicePixelRatio());
        };
        const QColor before = pageColour();
        QQuickItem* openerItem = view->find(opener);
        if (openerItem->inherits("QQuickAction") || openerItem->inherits("QQuickMenuItem"))
            QMetaObject::invokeMethod(openerItem, "triggered");
        else
            view->click(openerItem);
        view->settle();
        QVERIFY(QmlHarness::isShown(view->find(sheetPart)));
        const QColor dimmed = pageColour();
        view->screenshot(QStringLiteral("settings-sheet-dims-%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QStringLiteral(", "), QStringLiteral("-")).replace(u' ', u'-')));
        QVERIFY2(dimmed.lightness() <= before.lightness() * 0.8,
                 qPrintable(QStringLiteral("the page is %1 behind the sheet, %2 without").arg(dimmed.name(), before.name())));
        key(*view, Qt::Key_Escape);
        QVERIFY(!QmlHarness::isShown(view->find(sheetPart)));
        QVERIFY(test::sameColour(pageColour(), before));
    }

    // The typed network: trimmed on Return, a duplicate keeps the sheet with the error until the
    // text changes, Escape closes; reopening starts empty.
    void manualNetworkSheet()
    {
        furnish();
        auto view = loadView(SettingsTab::activation);
        view->click(view->find(QStringLiteral("settings.wifi.addManual")));
        QQuickItem* field = view->find(QStringLiteral("settings.wifi.manual.field"));
        QVERIFY(QmlHarness::isShown(field));
        QCOMPARE(m_navigation->openSheets(), 1);
        QQuickItem* add = view->find(QStringLiteral("settings.wifi.manual.add"));
        view->type(field, QStringLiteral("   "));
        QVERIFY(!add->isEnabled());
        view->type(field, QStringLiteral("Office"));
        key(*view, Qt::Key_Return);
        QQuickItem* error = view->find(QStringLiteral("settings.wifi.manual.error"));
        QVERIFY(QmlHarness::isShown(error));
        QCOMPARE(QmlHarness::text(error), L(QStringLiteral("settings.trusted_networks.manual_sheet_duplicate")));
        view->type(field, QStringLiteral("2 "));
        QVERIFY(!QmlHarness::isShown(error));
        key(*view, Qt::Key_Return);
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("settings.wifi.manual.field"))));
        QCOMPARE(state().trustedNetworks().last().ssid, QStringLiteral("Office2"));
        QCOMPARE(m_navigation->openSheets(), 0);

        view->click(view->find(QStringLiteral("settings.wifi.addManual")));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.wifi.manual.field"))), QString());
        key(*view, Qt::Key_Escape);
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("settings.wifi.manual.field"))));
        QCOMPARE(state().trustedNetworks().size(), 3);
    }

    // A row's remove button asks; Escape keeps the network, Delete removes it.
    void networkRemovalIsConfirmed()
    {
        furnish();
        auto view = loadView(SettingsTab::activation);
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.wifi.list.row.0.tag"))), L(QStringLiteral("settings.trusted_networks.connected_now")));
        view->click(view->find(QStringLiteral("settings.wifi.list.row.1.button")));
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("settings.wifi.confirmRemove.message"))));
        key(*view, Qt::Key_Escape);
        QCOMPARE(state().trustedNetworks().size(), 2);
        QCOMPARE(m_navigation->openSheets(), 0);
        view->click(view->find(QStringLiteral("settings.wifi.list.row.1.button")));
        view->click(view->find(QStringLiteral("settings.wifi.confirmRemove.confirm")));
        view->settle();
        QCOMPARE(state().trustedNetworks().size(), 1);
        QCOMPARE(state().trustedNetworks().first().ssid, QStringLiteral("Home"));
    }

    // A machine without a battery, and so without a lid, is told nothing only a laptop has: no
    // battery floor, no battery estimate, no closed laptop kept awake nor a warning that it cannot
    // be, and Reset all does not claim every setting while the hidden battery limit stays. A laptop
    // is still told all of it.
    void wordsFollowTheMachine_data()
    {
        QTest::addColumn<bool>("hasBattery");
        QTest::newRow("laptop") << true;
        QTest::newRow("desktop") << false;
    }

    void wordsFollowTheMachine()
    {
        QFETCH(bool, hasBattery);
        const test::PseudoLocalization pseudo;
        m_fixture->setBattery(100, true, hasBattery);
        ProfileOverrides overrides;
        overrides.guardianHours = 3;
        overrides.batteryLimitPercent = 30;
        const Profile travel{QUuid::createUuid(), QStringLiteral("Travel"), overrides, std::nullopt};
        state().setProfiles({travel});
        m_navigation->setSelectedProfileID(travel.id);

        const QStringList laptopWords{"settings.battery_safety_note", "settings.show_battery_estimate",
                                      "settings.trusted_networks.honesty_note", "settings.trusted_networks.davivuzadadu_explainer"};
        QStringList shown;
        for (SettingsTab tab : {SettingsTab::general, SettingsTab::protection}) {
            auto view = loadView(tab, {960, 1400});
            QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
            shown += test::shownTextKeys(view->window());
        }
        for (const QString& key : laptopWords)
            QVERIFY2(shown.contains(key) == hasBattery, qPrintable(key));
        QCOMPARE(shown.contains(QStringLiteral("settings.trusted_networks.davivuzadadu_explainer_no_lid")), !hasBattery);

        auto view = loadView(SettingsTab::profiles);
        view->click(view->find(QStringLiteral("settings.profiles.summary.resetAll")));
        view->settle();
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.profiles.confirmReset.message"))),
                 hasBattery ? QStringLiteral("profile.inheritance.reset_note") : QStringLiteral("profile.inheritance.reset_note_kept"));
    }

    // At a larger desktop font the comparison and the delete question, with a long profile name,
    // stay inside the window with a margin, and the question keeps its own width; the comparison
    // draws its scroll bar only while rows lie out of sight (a laptop's seventeen always do).
    void sheetsStayInsideTheWindowAtALargerFont_data()
    {
        QTest::addColumn<bool>("hasBattery");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("laptop") << true << true;
        QTest::newRow("desktop") << false << false;
    }

    void sheetsStayInsideTheWindowAtALargerFont()
    {
        QFETCH(bool, hasBattery);
        QFETCH(bool, scrolls);
        const QFont desktopFont = QGuiApplication::font();
        const auto restore = qScopeGuard([&] { QGuiApplication::setFont(desktopFont); });
        QFont larger = desktopFont;
        larger.setPointSizeF(13);
        QGuiApplication::setFont(larger);
        m_fixture->setBattery(100, true, hasBattery);
        const Profile profile{QUuid::createUuid(), QStringLiteral("Evening with a very long name ").repeated(4).trimmed(), {}, std::nullopt};
        state().setProfiles({profile});
        m_navigation->setSelectedProfileID(profile.id);
        const QSize window{960, 700};
        auto view = loadView(SettingsTab::profiles, window);
        const auto outside = [&](const QQuickItem* item) {
            const QRectF rect = QmlHarness::sceneRect(item);
            return rect.left() < 23 || rect.top() < 23 || rect.right() > window.width() - 23 || rect.bottom() > window.height() - 23
                ? QStringLiteral("%1 at %2,%3 %4x%5").arg(item->objectName()).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
                : QString();
        };

        view->click(view->find(QStringLiteral("settings.profiles.dock.compare")));
        QQuickItem* comparison = view->find(QStringLiteral("settings.profiles.comparison"));
        QVERIFY(QmlHarness::isShown(comparison));
        QVERIFY2(outside(comparison).isEmpty(), qPrintable(outside(comparison)));
        const QList<QQuickItem*> children = view->find(QStringLiteral("settings.profiles.comparison.scroll"))->childItems();
        const auto bar = std::find_if(children.cbegin(), children.cend(), [](const QQuickItem* item) { return item->inherits("QQuickScrollBar"); });
        QVERIFY(bar != children.cend());
        QQuickItem* scroller = view->find(QStringLiteral("settings.profiles.comparison.scroll"));
        const bool outOfSight = scroller->property("contentHeight").toReal() > scroller->property("availableHeight").toReal();
        QCOMPARE(QmlHarness::isShown(*bar), outOfSight);
        QVERIFY(outOfSight || !scrolls);
        key(*view, Qt::Key_Escape);

        QMetaObject::invokeMethod(view->find(QStringLiteral("settings.profiles.manage.delete")), "triggered");
        view->settle();
        QQuickItem* question = view->find(QStringLiteral("settings.profiles.confirmDelete.message"))->parentItem();
        QVERIFY2(outside(question).isEmpty(), qPrintable(outside(question)));
        QVERIFY(question->width() <= std::round(380 * view->style().textScale()) + 1);
    }

    // The profile menu's items that open a sheet or a question end in "…", in both languages; the
    // one that acts at once does not.
    void menuItemsThatAskSaySo_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("cs") << "cs";
    }
    void menuItemsThatAskSaySo()
    {
        QFETCH(QString, language);
        furnish(language, true);
        auto view = loadView(SettingsTab::profiles);
        for (const char* item : {"new", "rename", "delete", "duplicate"}) {
            const QString text = QmlHarness::text(view->find(QStringLiteral("settings.profiles.manage.") + QLatin1String(item)));
            QVERIFY2(text.endsWith(u'…') == (QByteArray(item) != "duplicate"), qPrintable(text));
        }
    }

    // The sleep-control card before, during and after a failed installation, then a successful one.
    void sleepControlCardInstalls()
    {
        m_fixture->setBattery(64, false);
        auto view = loadView(SettingsTab::protection, {960, 1400});
        QQuickItem* install = view->find(QStringLiteral("settings.davivUzadadu.install"));
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("settings.davivUzadadu.honesty"))));
        view->click(install);
        QVERIFY(!install->isEnabled());
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("settings.davivUzadadu.progress"))));
        m_fixture->davivUzadadu->pendingInstalls.takeFirst()(DavivUzadaduInstallResult::userCancelled());
        m_fixture->settle();
        view->settle();
        QVERIFY(install->isEnabled());
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.davivUzadadu.result"))),
                 L(QStringLiteral("settings.trusted_networks.davivuzadadu_install_cancelled")));

        view->click(install);
        m_fixture->davivUzadadu->installed = true;
        m_fixture->davivUzadadu->pendingInstalls.takeFirst()(DavivUzadaduInstallResult::success());
        m_fixture->settle();
        view->settle();
        QVERIFY(!QmlHarness::isShown(install));
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("settings.davivUzadadu.honesty"))));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("settings.davivUzadadu.status.text"))),
                 L(QStringLiteral("settings.trusted_networks.davivuzadadu_status_installed")));
    }
};

QUELVAR_TEST(SettingsPagesViewTest);
#include "SettingsPagesViewTest.moc"
