#include "AccentCheck.h"
#include "core/Localization.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "foundation/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/qml/BrokenView.h"
#include "support/qml/QmlHarness.h"
#include "windows/CustomDurationPanel.h"
#include "views/CustomDurationSheetModel.h"
#include "views/TourStyle.h"

#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>
#include <QTextLayout>

#include <algorithm>

using namespace quelvar;
using namespace quelvar::test;

namespace {

const QTimeZone kPrague("Europe/Prague");

QQuickItem* find(QQuickWindow* window, const QString& name)
{
    return QmlHarness::find(window, name);
}

void click(QQuickWindow* window, const QString& name)
{
    QQuickItem* const item = find(window, name);
    QVERIFY2(item, qPrintable(name));
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The panel over a prepared engine, recording the sessions it starts and whether its window was
// still open when each one started.
struct Fixture {
    Fixture()
        : clock(Date::fromQDateTime(QDateTime(QDate(2024, 6, 10), QTime(12, 0), kPrague)))
        , panel([this] { return &harness.engine(); }, clock,
                [this](const Duration& duration) {
                    started.append(duration);
                    openAtStart.append(panel.customDurationWindow() && panel.customDurationWindow()->isVisible());
                },
                kPrague)
    {
    }

    QmlHarness harness;
    ManualClock clock;
    QList<Duration> started;
    QList<bool> openAtStart;
    CustomDurationPanel panel;
};

} // namespace

class CustomDurationPanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { Localization::setPseudoLocalization(true); }
    void cleanup() { Localization::setPseudoLocalization(false); }

    // The menu's request opens the panel in the until mode, an hour ahead; Activate starts one
    // session while the panel is still there, then the panel is gone.
    void activateStartsThenCloses()
    {
        Fixture f;
        NotificationCenter::shared().post(QString::fromLatin1(CustomDurationPanel::showRequest));
        QPointer<QQuickWindow> window = f.panel.customDurationWindow();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->title(), QStringLiteral("custom.window_title"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* const model = window->property("sheetModel").value<CustomDurationSheetModel*>();
        QVERIFY(model);
        QCOMPARE(model->mode(), QStringLiteral("until"));
        QCOMPARE(model->targetHour(), 13);
        QCOMPARE(model->customMinutes(), QStringLiteral("60"));
        // Closable, and nothing else: not minimised, maximised or resized.
        QVERIFY(window->flags().testFlags(Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
        QVERIFY(!(window->flags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(window->minimumSize(), window->maximumSize());
        window->grabWindow().save(QmlHarness::artifactsFolder() + QStringLiteral("/custom-duration-panel.png"));

        click(window, QStringLiteral("customDuration.activate"));
        QCOMPARE(f.started, QList<Duration>{Duration::until(f.clock.now() + 3600)});
        QCOMPARE(f.openAtStart, QList<bool>{true});
        QCOMPARE(f.panel.customDurationWindow(), nullptr);
        QTRY_VERIFY(!window);
        QCOMPARE(f.harness.warnings(), QStringList());
    }

    // Cancel, a language switch and the closing button each end the panel without a session; a
    // request while it is open, minimised or not, raises it instead of making a second one.
    void closingAndRaising()
    {
        Fixture f;
        f.panel.showCustomDurationPicker();
        QPointer<QQuickWindow> first = f.panel.customDurationWindow();
        QVERIFY(QTest::qWaitForWindowExposed(first));
        first->showMinimized();
        f.panel.showCustomDurationPicker();
        QCOMPARE(f.panel.customDurationWindow(), first.data());
        QVERIFY(!first->windowStates().testFlag(Qt::WindowMinimized));

        click(first, QStringLiteral("customDuration.cancel"));
        QCOMPARE(f.panel.customDurationWindow(), nullptr);

        f.panel.showCustomDurationPicker();
        QVERIFY(f.panel.customDurationWindow());
        NotificationCenter::shared().post(QString::fromLatin1(Localization::languageChanged));
        QCOMPARE(f.panel.customDurationWindow(), nullptr);

        f.panel.showCustomDurationPicker();
        QPointer<QQuickWindow> closedByHand = f.panel.customDurationWindow();
        closedByHand->close();
        QCOMPARE(f.panel.customDurationWindow(), closedByHand.data());
        f.panel.showCustomDurationPicker();
        QVERIFY(f.panel.customDurationWindow() != closedByHand.data());
        QVERIFY(f.panel.customDurationWindow()->isVisible());
        QTRY_VERIFY(!first);
        QTRY_VERIFY(!closedByHand);
        QVERIFY(f.started.isEmpty());
    }

    // The mode is a segmented control: the chosen mode carries the accent, a click on the other
    // switches the model. Activate is filled with the accent too.
    void modeAndActivateCarryTheAccent()
    {
        Fixture f;
        f.panel.showCustomDurationPicker();
        QQuickWindow* const window = f.panel.customDurationWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* const model = window->property("sheetModel").value<CustomDurationSheetModel*>();
        const auto accented = [&](const QString& name, const QString& label) {
            return test::accentFault(window, find(window, name), find(window, label));
        };
        QString fault = accented(QStringLiteral("customDuration.mode.until"), QStringLiteral("customDuration.mode.until.text"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QVERIFY(!test::sameColour(test::drawnFill(window, find(window, QStringLiteral("customDuration.mode.duration"))), TourStyle::accentColor()));

        click(window, QStringLiteral("customDuration.mode.duration"));
        QCOMPARE(model->mode(), QStringLiteral("duration"));
        QTest::mouseMove(window, QPoint(1, 1));
        fault = accented(QStringLiteral("customDuration.mode.duration"), QStringLiteral("customDuration.mode.duration.text"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        QQuickItem* const activate = find(window, QStringLiteral("customDuration.activate"));
        fault = test::accentFault(window, activate, test::labelOf(activate));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Activate stays off while the minutes do not read; Return then does nothing either.
    void disabledActivate()
    {
        Fixture f;
        f.panel.showCustomDurationPicker();
        QQuickWindow* const window = f.panel.customDurationWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* const model = window->property("sheetModel").value<CustomDurationSheetModel*>();
        model->setMode(QStringLiteral("duration"));
        model->setCustomMinutes(QStringLiteral("1,5"));
        QTRY_VERIFY(!find(window, QStringLiteral("customDuration.activate"))->isEnabled());
        QTest::keyClick(window, Qt::Key_Return);
        click(window, QStringLiteral("customDuration.activate"));
        QVERIFY(f.started.isEmpty());

        model->setCustomMinutes(QStringLiteral("1.5"));
        QTRY_VERIFY(find(window, QStringLiteral("customDuration.activate"))->isEnabled());
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(f.started, QList<Duration>{Duration::custom(90)});
    }

    // The minutes field stays where it is while the word after it changes with the number
    // ("minuta", "minuty", "minut"), and the note under it turns to a warning while the entry is
    // refused (0, or past the longest).
    void minutesFieldStaysPutAndRefusalIsSaid()
    {
        Localization::setPseudoLocalization(false);
        Localization::updateBundle(AppLanguage::cs);
        const auto english = qScopeGuard([] { Localization::updateBundle(AppLanguage::en); });
        Fixture f;
        f.panel.showCustomDurationPicker();
        QQuickWindow* const window = f.panel.customDurationWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* const model = window->property("sheetModel").value<CustomDurationSheetModel*>();
        model->setMode(QStringLiteral("duration"));
        QQuickItem* const field = find(window, QStringLiteral("customDuration.minutes"));
        QQuickItem* const bounds = find(window, QStringLiteral("customDuration.minutesBounds"));
        QList<qreal> places;
        for (const char* minutes : {"1", "2", "5", "0", "100000"}) {
            model->setCustomMinutes(QString::fromLatin1(minutes));
            QCoreApplication::processEvents();
            window->grabWindow();
            places.append(QmlHarness::sceneRect(field).left());
            QVERIFY(QmlHarness::isShown(bounds));
            const bool refused = QByteArray(minutes) == "0" || QByteArray(minutes) == "100000";
            QCOMPARE(bounds->property("color").value<QColor>() == TourStyle::warningColor(), refused);
        }
        QCOMPARE(places, QList<qreal>(places.size(), places.first()));
    }

    // Each mode's entry stands in the middle of the room the two share, so neither leaves an empty
    // band above the buttons; the title reads on into the mode's entry ("for" or "until").
    void entryStandsInTheMiddleOfItsRoom_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("title");
        QTest::newRow("minutes") << "duration" << "customDuration.minutesEntry" << "custom.title";
        QTest::newRow("until") << "until" << "customDuration.untilEntry" << "custom.title_until";
    }
    void entryStandsInTheMiddleOfItsRoom()
    {
        QFETCH(QString, mode);
        QFETCH(QString, entry);
        QFETCH(QString, title);
        Fixture f;
        f.panel.showCustomDurationPicker();
        QQuickWindow* const window = f.panel.customDurationWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->property("sheetModel").value<CustomDurationSheetModel*>()->setMode(mode);
        QCoreApplication::processEvents();
        window->grabWindow();
        QCOMPARE(QmlHarness::text(find(window, QStringLiteral("customDuration.title"))), title);
        const QRectF shown = QmlHarness::sceneRect(find(window, entry));
        const qreal above = shown.top() - QmlHarness::sceneRect(find(window, QStringLiteral("customDuration.mode"))).bottom();
        const qreal below = QmlHarness::sceneRect(find(window, QStringLiteral("customDuration.cancel"))).top() - shown.bottom();
        QVERIFY2(std::abs(above - below) <= 2, qPrintable(QStringLiteral("%1 px above the entry, %2 px below").arg(above).arg(below)));
    }

    // The note under the minutes field never strands a unit at the start of a line, away from its
    // number ("24 / hours"), at any width it may wrap to, in either language.
    void boundsKeepNumbersWithTheirUnits_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("en") << AppLanguage::en;
        QTest::newRow("cs") << AppLanguage::cs;
    }
    void boundsKeepNumbersWithTheirUnits()
    {
        QFETCH(AppLanguage, language);
        Localization::setPseudoLocalization(false);
        Localization::updateBundle(language);
        const auto english = qScopeGuard([] { Localization::updateBundle(AppLanguage::en); });
        Fixture f;
        f.panel.showCustomDurationPicker();
        QQuickWindow* const window = f.panel.customDurationWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QFont font = find(window, QStringLiteral("customDuration.minutesBounds"))->property("font").value<QFont>();
        const QString text = CustomDurationSheetModel::minutesBounds();
        // The two figures that a unit follows: the most minutes and the same in hours.
        const QStringList figures{QString::number(CustomDurationSheetModel::kLongestMinutes),
                                  QString::number(CustomDurationSheetModel::kLongestMinutes / 60)};
        QStringList stranded;
        for (int width = 100; width <= 400; width += 2) {
            QTextLayout layout(text, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                const int start = line.textStart();
                const QString before = text.left(start).trimmed();
                const bool afterFigure = std::any_of(figures.cbegin(), figures.cend(), [&](const QString& figure) { return before.endsWith(figure); });
                if (start > 0 && afterFigure && text.at(start).isLetter())
                    stranded.append(QStringLiteral("%1 px: \"%2\"").arg(width).arg(text.mid(start, 12)));
            }
            layout.endLayout();
        }
        QVERIFY2(stranded.isEmpty(), qPrintable(stranded.join(u'\n')));
    }

    void aViewThatDoesNotLoad_data() { BrokenView::addFaultRows(); }
    // A panel whose view does not load is one logged line and no panel, at each request.
    void aViewThatDoesNotLoad()
    {
        QFETCH(BrokenView::Fault, fault);
        Fixture f;
        BrokenView broken(f.harness.engine(), QStringLiteral("CustomDurationPanel.qml"), fault);
        LogCapture log;
        NotificationCenter::shared().post(QString::fromLatin1(CustomDurationPanel::showRequest));
        f.panel.showCustomDurationPicker();
        QCOMPARE(f.panel.customDurationWindow(), nullptr);
        const QStringList lines = log.startingWith(QStringLiteral("Cannot show the custom-duration panel: "));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.first().size() > 50, qPrintable(lines.first()));
        QVERIFY(f.started.isEmpty());
    }
};

QUELVAR_TEST(CustomDurationPanelTest);
#include "CustomDurationPanelTest.moc"
