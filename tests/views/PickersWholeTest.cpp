#include "LookCheck.h"
#include "WholeViews.h"

#include "core/AppState.h"
#include "core/Localization.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/SettingsNavigation.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>

using namespace quelvar;
using quelvar::test::QmlHarness;

namespace {

// The shown pickers under `item`, through its child items and its children alike (a page's items
// need not be its children).
void collectPickers(QQuickItem* item, QList<QQuickItem*>& pickers, QSet<QQuickItem*>& seen)
{
    if (!item || seen.contains(item) || !item->isVisible())
        return;
    seen.insert(item);
    if (item->inherits("QQuickComboBox") && QmlHarness::isShown(item))
        pickers.append(item);
    for (QQuickItem* child : item->childItems())
        collectPickers(child, pickers, seen);
    for (QQuickItem* child : item->findChildren<QQuickItem*>(QString(), Qt::FindDirectChildrenOnly))
        collectPickers(child, pickers, seen);
}

QList<QQuickItem*> shownPickers(const QmlHarness& view)
{
    QList<QQuickItem*> pickers;
    QSet<QQuickItem*> seen;
    collectPickers(view.window()->contentItem(), pickers, seen);
    return pickers;
}

QString describe(const QQuickItem* picker)
{
    return picker->objectName() + QStringLiteral(" \"") + picker->property("displayText").toString() + QLatin1Char('"');
}

// What of `picker` is cut short with its present choice, closed and open: the shown label (too
// wide for its room, or out of the picker's box: against its left edge, its descenders below the
// frame), a label of the open list (the chosen one in its heavier weight), or the picker itself
// where it reaches past the window's edge.
QStringList cutShort(const QmlHarness& view, const QQuickItem* picker, const QQuickItem* list)
{
    QStringList faults;
    const QRectF where = QmlHarness::sceneRect(picker);
    if (where.right() > view.window()->width() + 0.5)
        faults.append(describe(picker) + QStringLiteral(" reaches past the window to %1").arg(where.right()));
    auto* shown = picker->property("contentItem").value<QQuickItem*>();
    const qreal room = shown->width() - shown->property("leftPadding").toReal() - shown->property("rightPadding").toReal();
    if (shown->property("contentWidth").toReal() > room + 0.5)
        faults.append(describe(picker) + QStringLiteral(" needs %1, has %2").arg(shown->property("contentWidth").toReal()).arg(room));
    for (const QString& fault : test::look::textsOutOfBox(picker))
        faults.append(describe(picker) + QStringLiteral(": ") + fault);
    for (const QQuickItem* option : list->childItems()) {
        const auto* label = option->property("contentItem").value<QQuickItem*>();
        if (!label || QmlHarness::text(option).isEmpty())
            continue;
        if (label->implicitWidth() > label->width() + 0.5)
            faults.append(describe(picker) + QStringLiteral(", open: \"%1\" needs %2, has %3")
                                                 .arg(QmlHarness::text(option))
                                                 .arg(label->implicitWidth())
                                                 .arg(label->width()));
    }
    return faults;
}

// Every choice of every picker shown in `view`, one after the other, as the chosen one, with the
// picker's list open.
QStringList everyChoiceCutShort(QmlHarness& view)
{
    QStringList faults;
    for (QQuickItem* picker : shownPickers(view)) {
        const int current = picker->property("currentIndex").toInt();
        auto* popup = picker->property("popup").value<QObject*>();
        QMetaObject::invokeMethod(popup, "open");
        view.settle();
        const auto* list = popup->property("contentItem").value<QQuickItem*>()->property("contentItem").value<QQuickItem*>();
        for (int choice = 0; choice < picker->property("count").toInt(); ++choice) {
            picker->setProperty("currentIndex", choice);
            view.settle();
            faults += cutShort(view, picker, list);
        }
        QMetaObject::invokeMethod(popup, "close");
        picker->setProperty("currentIndex", current);
        view.settle();
    }
    return faults;
}

} // namespace

// No pop-up list anywhere cuts a label short, closed or open, whichever choice is made: every
// picker of every settings page (General, the defaults, each profile, Activation, Protection) and
// of the tour, in English and Czech, at the settings' font and with a larger desktop font.
class PickersWholeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::WholeViews> m_views;

    AppState& state() { return m_views->state(); }

private Q_SLOTS:
    void init()
    {
        m_views = std::make_unique<test::WholeViews>();
        // Pickers on every page: a battery, trusted networks, the process trigger.
        m_views->fixture().setBattery(64, false);
        state().setTrustedNetworkActivationEnabled(true);
        state().setProcessTriggerEnabled(true);
        state().setWorkTriggerEnabled(true);
    }

    void cleanup()
    {
        m_views.reset();
        Localization::updateBundle(AppLanguage::en);
    }

    void everyPickerWhole_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<int>("desktopFontPixels"); // 0: the desktop's own
        for (AppLanguage language : {AppLanguage::en, AppLanguage::cs})
            for (int pixels : {0, 16})
                QTest::addRow("%s, %s", qPrintable(rawValue(language)), pixels ? "larger font" : "default font") << language << pixels;
    }
    void everyPickerWhole()
    {
        QFETCH(AppLanguage, language);
        QFETCH(int, desktopFontPixels);
        state().setLanguage(language);
        const QFont desktopFont = QGuiApplication::font();
        const auto restoreFont = qScopeGuard([&] { QGuiApplication::setFont(desktopFont); });
        if (desktopFontPixels > 0) {
            QFont larger = desktopFont;
            larger.setPixelSize(desktopFontPixels);
            QGuiApplication::setFont(larger);
        }

        QStringList faults;
        int pickers = 0;
        QList<std::pair<SettingsTab, std::optional<QUuid>>> pages{
            {SettingsTab::general, {}}, {SettingsTab::profiles, {}}, {SettingsTab::activation, {}}, {SettingsTab::protection, {}}};
        for (const Profile& profile : state().profiles())
            pages.append({SettingsTab::profiles, profile.id});
        const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(QStringLiteral(", "), QStringLiteral("-")).replace(u' ', u'-');
        const auto settings = m_views->settings(SettingsTab::general, {960, 1600});
        for (const auto& [tab, profile] : pages) {
            m_views->navigation().setTab(tab);
            m_views->navigation().setSelectedProfileID(profile);
            test::showEachGroup(*settings, m_views->navigation(), tab, [&](const QString&) {
                pickers += int(shownPickers(*settings).size());
                faults += everyChoiceCutShort(*settings);
            });
            if (tab == SettingsTab::profiles)
                settings->screenshot(QStringLiteral("pickers-%1-%2").arg(row, profile ? QStringLiteral("profile") : QStringLiteral("default")));
        }

        const auto tour = m_views->tour(true);
        for (const QString& step : m_views->tourModel().stepNames()) {
            m_views->step(*tour, step);
            pickers += int(shownPickers(*tour).size());
            faults += everyChoiceCutShort(*tour);
        }

        // The walk reached the pickers: the language (settings and tour), the defaults' and each
        // profile's in every group, the depths.
        QVERIFY2(pickers >= 60, qPrintable(QString::number(pickers)));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }
};

QUELVAR_TEST(PickersWholeTest);
#include "PickersWholeTest.moc"
