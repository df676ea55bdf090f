#include "core/Localization.h"
#include "foundation/LocalizedText.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/SettingsFlowLayout.h"
#include "views/TourStyle.h"
#include "views/UiStyle.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTest>

#include <limits>

using namespace quelvar;
using quelvar::test::QmlHarness;

namespace {

const QUrl kSample(QStringLiteral("qrc:/test/SettingsWidgetsSample.qml"));
constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();

using Sizes = QList<QSizeF>;
using Origins = QList<QPointF>;

void useLanguage(const QString& code)
{
    Localization::updateBundle(fromRawValue<AppLanguage>(code).value_or(AppLanguage::en));
}

QColor colorOf(const QQuickItem* item)
{
    return item->property("color").value<QColor>();
}

} // namespace

// The settings pages' shared widgets, loaded for real from the module on a sample page.
class SettingsWidgetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QmlHarness> loadSample(bool modern = true, QSize size = {720, 900})
    {
        UiStyle::setDefaultModern(modern);
        auto harness = std::make_unique<QmlHarness>();
        harness->load(kSample, {}, size);
        return harness;
    }

private Q_SLOTS:
    void init() { useLanguage(QStringLiteral("en")); }

    void cleanup()
    {
        UiStyle::setDefaultModern(true);
        useLanguage(QStringLiteral("en"));
    }

    // Children go left to right and wrap only when the line holds one already and the next would
    // end strictly beyond the width; the size is the widest line without a trailing gap.
    void arrangesChildrenInLines_data()
    {
        QTest::addColumn<Sizes>("sizes");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<Origins>("origins");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("empty") << Sizes{} << 100.0 << Origins{} << QSizeF(0, 0);
        QTest::newRow("no width offered: one line") << Sizes{{40, 10}, {30, 12}, {50, 8}} << kUnbounded
                                                    << Origins{{0, 0}, {45, 0}, {80, 0}} << QSizeF(130, 12);
        QTest::newRow("exact fit stays on the line") << Sizes{{40, 10}, {55, 10}} << 100.0
                                                     << Origins{{0, 0}, {45, 0}} << QSizeF(100, 10);
        QTest::newRow("one point more wraps") << Sizes{{40, 10}, {56, 10}} << 100.0
                                              << Origins{{0, 0}, {0, 15}} << QSizeF(56, 25);
        QTest::newRow("wide first child overflows its own line")
            << Sizes{{150, 20}, {30, 10}, {30, 10}} << 100.0 << Origins{{0, 0}, {0, 25}, {35, 25}} << QSizeF(150, 35);
        QTest::newRow("wide child in mid-line gets a line of its own")
            << Sizes{{30, 10}, {150, 20}, {30, 10}} << 100.0 << Origins{{0, 0}, {0, 15}, {0, 40}} << QSizeF(150, 50);
        QTest::newRow("widest line counts, not the last")
            << Sizes{{60, 10}, {35, 14}, {20, 10}} << 100.0 << Origins{{0, 0}, {65, 0}, {0, 19}} << QSizeF(100, 29);
    }

    void arrangesChildrenInLines()
    {
        QFETCH(Sizes, sizes);
        QFETCH(qreal, width);
        QFETCH(Origins, origins);
        QFETCH(QSizeF, size);
        const SettingsFlowLayout::Arrangement arranged = SettingsFlowLayout::arrange(sizes, width, 5);
        QCOMPARE(arranged.origins, origins);
        QCOMPARE(arranged.size, size);
    }

    // In a view the flow places the chips (not their repeaters) at their natural size, grows in
    // height as its width shrinks, and follows chips added later.
    void flowLayoutWrapsLiveChips()
    {
        auto view = loadSample();
        QVERIFY2(view->errors().isEmpty(), qPrintable(view->errors().join(u'\n')));
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        QQuickItem* flow = view->find(QStringLiteral("widgets.chips"));
        QQuickItem* first = view->find(QStringLiteral("widgets.chip.claude"));
        QQuickItem* second = view->find(QStringLiteral("widgets.chip.codex"));
        QCOMPARE(first->position(), QPointF(0, 0));
        QCOMPARE(second->position(), QPointF(first->implicitWidth() + 6, 0));
        QCOMPARE(first->width(), first->implicitWidth());
        const qreal oneLine = flow->height();
        QCOMPARE(oneLine, first->implicitHeight());

        view->resize({330, 900});
        QVERIFY(flow->height() > 2 * oneLine);
        for (QQuickItem* chip : flow->childItems())
            QVERIFY2(chip->x() + chip->width() <= flow->width() || chip->x() == 0, qPrintable(chip->objectName()));

        view->root()->setProperty("userChips", 8);
        view->settle();
        QQuickItem* last = view->find(QStringLiteral("widgets.userChip.7"));
        QVERIFY(last);
        QCOMPARE(flow->height(), last->y() + last->height());
    }

    // Removable chips are accented and carry a remove button read as "<remove label> <title>";
    // read-only chips are neutral and have none.
    void chipsShowWhetherTheyCanBeRemoved()
    {
        auto view = loadSample();
        QQuickItem* fixed = view->find(QStringLiteral("widgets.chip.claude"));
        QQuickItem* mine = view->find(QStringLiteral("widgets.userChip.1"));
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("widgets.chip.claude.button"))));
        QCOMPARE(colorOf(view->find(QStringLiteral("widgets.chip.claude.title"))), TourStyle::primaryColor());
        QCOMPARE(colorOf(view->find(QStringLiteral("widgets.userChip.1.title"))), TourStyle::accentInkColor());
        QVERIFY(colorOf(view->find(QStringLiteral("widgets.chip.claude.background"))) !=
                colorOf(view->find(QStringLiteral("widgets.userChip.1.background"))));
        QVERIFY(fixed->implicitWidth() > 0 && mine->implicitWidth() > 0);

        QQuickItem* remove = view->find(QStringLiteral("widgets.userChip.1.button"));
        QVERIFY(QmlHarness::isShown(remove));
        QCOMPARE(QAccessible::queryAccessibleInterface(remove)->text(QAccessible::Name), QStringLiteral("Remove mytool1"));
        view->click(remove);
        QCOMPARE(view->root()->property("events").toStringList(), QStringList{QStringLiteral("remove mytool1")});
    }

    // A row shows its tag only when it has one; the remove button is always there, at least 34 high
    // rows, and removing is reported at once.
    void listRowsCarryTagAndRemoveButton()
    {
        auto view = loadSample();
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("widgets.list.plain.tag"))));
        QQuickItem* tag = view->find(QStringLiteral("widgets.list.tagged.tag"));
        QVERIFY(QmlHarness::isShown(tag));
        QCOMPARE(QmlHarness::text(tag), L(QStringLiteral("tour.new_badge")));
        for (const QString& row : {QStringLiteral("widgets.list.plain"), QStringLiteral("widgets.list.tagged")}) {
            QVERIFY(view->find(row)->height() >= 34);
            QQuickItem* button = view->find(row + QStringLiteral(".button"));
            QVERIFY(QmlHarness::isShown(button));
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), L(QStringLiteral("tour.skip")));
        }
        view->click(view->find(QStringLiteral("widgets.list.tagged.button")));
        view->click(view->find(QStringLiteral("widgets.list.plain.button")));
        QCOMPARE(view->root()->property("events").toStringList(),
                 (QStringList{QStringLiteral("remove tagged"), QStringLiteral("remove plain")}));
        // The box is outlined, not filled.
        QQuickItem* box = view->find(QStringLiteral("widgets.list.box"));
        QCOMPARE(colorOf(box).alpha(), 0);
        QCOMPARE(box->property("radius").toInt(), 8);
    }

    // A warning shows the orange triangle whatever symbol it names; a plain note its own symbol.
    // The permission note is a warning whose button calls the caller's action.
    void notesAndPermissionNote()
    {
        auto view = loadSample();
        QCOMPARE(view->find(QStringLiteral("widgets.note.icon"))->property("name").toString(), QStringLiteral("info.circle"));
        QQuickItem* warning = view->find(QStringLiteral("widgets.warning.icon"));
        QCOMPARE(warning->property("name").toString(), QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(warning->property("color").value<QColor>(), TourStyle::warningColor());
        QCOMPARE(view->find(QStringLiteral("widgets.permission.note.icon"))->property("name").toString(),
                 QStringLiteral("exclamationmark.triangle.fill"));
        QQuickItem* text = view->find(QStringLiteral("widgets.note.text"));
        QVERIFY(!text->property("truncated").toBool());
        view->click(view->find(QStringLiteral("widgets.permission.button")));
        QCOMPARE(view->root()->property("events").toStringList(), QStringList{QStringLiteral("permission")});
    }

    // The picker lists the three depths in order, shows the bound one, and a choice goes straight
    // to the caller; a choice the caller does not take leaves the picker on the stored depth.
    void depthPickerWritesThrough()
    {
        test::PseudoLocalization pseudo;
        auto view = loadSample();
        QQuickItem* picker = view->find(QStringLiteral("widgets.depth.control"));
        QCOMPARE(picker->property("count").toInt(), 3);
        QStringList labels;
        for (int i = 0; i < 3; ++i) {
            QString text;
            QMetaObject::invokeMethod(picker, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
            labels.append(text);
        }
        QCOMPARE(labels, (QStringList{QStringLiteral("assertion.no_idle_sleep"), QStringLiteral("assertion.no_system_sleep"),
                                      QStringLiteral("assertion.no_display_sleep")}));
        QCOMPARE(picker->property("currentIndex").toInt(), 1);

        QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 2));
        QCOMPARE(view->root()->property("depth").toString(), QStringLiteral("noDisplaySleep"));
        QCOMPARE(picker->property("currentIndex").toInt(), 2);
        view->root()->setProperty("depth", QStringLiteral("noIdleSleep"));
        QCOMPARE(picker->property("currentIndex").toInt(), 0);
    }

    // No depth is ever cut short: the picker holds the chosen label, and its open list every label,
    // the chosen one in the heavier weight the list marks it with, whichever depth is chosen.
    void depthPickerShowsEveryLabelWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("modern");
        QTest::addColumn<QString>("depth");
        for (const char* language : {"en", "cs"})
            for (bool modern : {true, false})
                for (const char* depth : {"noIdleSleep", "noSystemSleep", "noDisplaySleep"})
                    QTest::addRow("%s-%s-%s", language, modern ? "modern" : "classic", depth)
                        << QString::fromLatin1(language) << modern << QString::fromLatin1(depth);
    }

    void depthPickerShowsEveryLabelWhole()
    {
        QFETCH(QString, language);
        QFETCH(bool, modern);
        QFETCH(QString, depth);
        useLanguage(language);
        // A desktop whose font is larger than the settings' 12: the list must not take it.
        const QFont desktopFont = QGuiApplication::font();
        const auto restoreFont = qScopeGuard([&] { QGuiApplication::setFont(desktopFont); });
        QFont larger = desktopFont;
        larger.setPixelSize(15);
        QGuiApplication::setFont(larger);
        auto view = loadSample(modern);
        view->root()->setProperty("depth", depth);
        QQuickItem* picker = view->find(QStringLiteral("widgets.depth.control"));
        view->settle();
        auto* shown = picker->property("contentItem").value<QQuickItem*>();
        const qreal room = shown->width() - shown->property("leftPadding").toReal() - shown->property("rightPadding").toReal();
        QVERIFY2(shown->property("contentWidth").toReal() <= room,
                 qPrintable(QStringLiteral("\"%1\" needs %2, has %3").arg(QmlHarness::text(shown)).arg(shown->property("contentWidth").toReal()).arg(room)));

        auto* popup = picker->property("popup").value<QObject*>();
        QMetaObject::invokeMethod(popup, "open");
        view->settle();
        auto* list = popup->property("contentItem").value<QQuickItem*>()->property("contentItem").value<QQuickItem*>();
        QList<QQuickItem*> options = list->childItems();
        options.removeIf([](const QQuickItem* item) { return QmlHarness::text(item).isEmpty(); });
        QCOMPARE(options.size(), 3);
        for (const QQuickItem* item : options) {
            QCOMPARE(QFontInfo(item->property("font").value<QFont>()).pixelSize(), QFontInfo(picker->property("font").value<QFont>()).pixelSize());
            const auto* label = item->property("contentItem").value<QQuickItem*>();
            QVERIFY2(label->implicitWidth() <= label->width(),
                     qPrintable(QStringLiteral("\"%1\" needs %2, has %3").arg(QmlHarness::text(item)).arg(label->implicitWidth()).arg(label->width())));
        }
        if (depth == QLatin1String("noSystemSleep"))
            view->screenshot(QStringLiteral("settings-depth-open-%1-%2").arg(language, modern ? QStringLiteral("modern") : QStringLiteral("classic")));
    }

    // Pictures of the widgets for review, in both languages and both looks.
    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("modern");
        for (const char* language : {"en", "cs"})
            for (bool modern : {true, false})
                QTest::addRow("%s-%s", language, modern ? "modern" : "classic") << QString::fromLatin1(language) << modern;
    }

    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(bool, modern);
        useLanguage(language);
        auto view = loadSample(modern);
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));
        view->screenshot(QStringLiteral("settings-widgets-%1-%2").arg(language, modern ? QStringLiteral("modern") : QStringLiteral("classic")));
    }
};

QUELVAR_TEST(SettingsWidgetsTest);
#include "SettingsWidgetsTest.moc"
