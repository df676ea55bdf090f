#include "core/Localization.h"
#include "foundation/LocalizedText.h"
#include "support/TestRegistry.h"
#include "support/qml/FakeAppState.h"
#include "support/qml/QmlHarness.h"
#include "views/SymbolImageProvider.h"
#include "views/TourStyle.h"
#include "views/UiStyle.h"

#include <QAccessible>
#include <QFileInfo>
#include <QTest>

using namespace quelvar;
using quelvar::test::FakeAppState;
using quelvar::test::QmlHarness;

namespace {

const QUrl kSample(QStringLiteral("qrc:/test/KitSample.qml"));

// The number of distinct colours in an image, up to `enough`.
int colourCount(const QImage& image, int enough = 8)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height() && seen.size() < enough; y += 3)
        for (int x = 0; x < image.width() && seen.size() < enough; x += 3)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

void useEnglish()
{
    Localization::setBundle(Localization::mainBundle(), QLocale(QStringLiteral("en")));
}

} // namespace

// The shared view kit, loaded for real from the module, on its sample page.
class ViewKitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeAppState> m_state;

    // The sample page in a fresh harness, in the look `modern`.
    std::unique_ptr<QmlHarness> loadSample(bool modern, QSize size = {900, 640})
    {
        UiStyle::setDefaultModern(modern);
        auto harness = std::make_unique<QmlHarness>();
        harness->load(kSample, {{QStringLiteral("appState"), QVariant::fromValue<QObject*>(m_state.get())}}, size);
        return harness;
    }

private Q_SLOTS:
    void init()
    {
        useEnglish();
        m_state = std::make_unique<FakeAppState>();
    }

    void cleanup()
    {
        m_state.reset();
        UiStyle::setDefaultModern(true);
        useEnglish();
    }

    // Both looks load cleanly and carry their own measures: page title, card shape and heading,
    // sidebar panel or divider.
    void buildsBothLooks_data()
    {
        QTest::addColumn<bool>("modern");
        QTest::addColumn<int>("titleSize");
        QTest::addColumn<int>("cardRadius");
        QTest::addColumn<int>("headingCapitalization");
        QTest::addColumn<qreal>("headingIndent");
        QTest::addColumn<bool>("divider");
        QTest::newRow("modern") << true << 26 << 16 << int(QFont::MixedCase) << 6.0 << false;
        QTest::newRow("classic") << false << 22 << 10 << int(QFont::AllUppercase) << 0.0 << true;
    }

    void buildsBothLooks()
    {
        QFETCH(bool, modern);
        QFETCH(int, titleSize);
        QFETCH(int, cardRadius);
        QFETCH(int, headingCapitalization);
        QFETCH(qreal, headingIndent);
        QFETCH(bool, divider);
        auto view = loadSample(modern);
        QVERIFY2(view->errors().isEmpty(), qPrintable(view->errors().join(u'\n')));
        QVERIFY2(view->warnings().isEmpty(), qPrintable(view->warnings().join(u'\n')));

        QCOMPARE(view->find(QStringLiteral("sample.page.title"))->property("font").value<QFont>().pixelSize(), titleSize);
        QCOMPARE(view->find(QStringLiteral("sample.features.box"))->property("radius").toInt(), cardRadius);
        QQuickItem* heading = view->find(QStringLiteral("sample.features.title"));
        QCOMPARE(int(heading->property("font").value<QFont>().capitalization()), headingCapitalization);
        QCOMPARE(QmlHarness::sceneRect(heading).left() - QmlHarness::sceneRect(view->find(QStringLiteral("sample.features.box"))).left(),
                 headingIndent);
        QCOMPARE(QmlHarness::isShown(view->find(QStringLiteral("sample.sidebar.divider"))), divider);
        // The badge keeps the translation's case and is upper-cased only for display.
        QQuickItem* badge = view->find(QStringLiteral("sample.agents.badge"));
        QCOMPARE(QmlHarness::text(badge), L(QStringLiteral("tour.new_badge")));
        QCOMPARE(badge->property("font").value<QFont>().capitalization(), QFont::AllUppercase);

        // The flag restyles a loaded view at once.
        view->style().setModern(!modern);
        view->settle();
        QCOMPARE(view->find(QStringLiteral("sample.features.box"))->property("radius").toInt(), modern ? 10 : 16);
        QCOMPARE(QmlHarness::isShown(view->find(QStringLiteral("sample.sidebar.divider"))), !divider);
    }

    // The feature switch draws no label of its own, yet assistive technologies read it by the
    // row's title; the new badge shows on the new row only.
    void rowSwitchReadsAsTheRowTitle()
    {
        test::PseudoLocalization pseudo;
        auto view = loadSample(true);
        QQuickItem* toggle = view->find(QStringLiteral("sample.agents.switch"));
        QVERIFY(toggle);
        QCOMPARE(QmlHarness::text(toggle), QString());
        QVERIFY2(toggle->implicitWidth() < 80, "a switch without a label is no wider than its indicator");
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(toggle);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("tour.news.agent_trigger.title"));
        QCOMPARE(accessible->role(), QAccessible::CheckBox);

        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("sample.agents.badge"))));
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("sample.inheritance.badge"))));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("sample.page.counter"))), QStringLiteral("tour.step_counter(2|5)"));
    }

    // A detail block shows only while its switch is on, and leaves no gap when hidden.
    void detailFollowsItsSwitch()
    {
        auto view = loadSample(true);
        QQuickItem* toggle = view->find(QStringLiteral("sample.agents.switch"));
        QQuickItem* detail = view->find(QStringLiteral("sample.agents.detail"));
        QQuickItem* box = view->find(QStringLiteral("sample.features.box"));
        QVERIFY(QmlHarness::isShown(detail));
        const qreal openHeight = box->height();

        view->click(toggle);
        QVERIFY(!toggle->property("checked").toBool());
        QVERIFY(!QmlHarness::isShown(detail));
        QCOMPARE(box->height(), openHeight - detail->height());

        view->click(toggle);
        QVERIFY(QmlHarness::isShown(view->find(QStringLiteral("sample.agents.detail.fixes"))));
        QCOMPARE(box->height(), openHeight);
    }

    // A card without a title has neither heading nor the gap above its box.
    void untitledCardStartsWithItsBox()
    {
        auto view = loadSample(true);
        QQuickItem* plain = view->find(QStringLiteral("sample.plain"));
        QVERIFY(!QmlHarness::isShown(view->find(QStringLiteral("sample.plain.title"))));
        QCOMPARE(QmlHarness::sceneRect(view->find(QStringLiteral("sample.plain.box"))).top(), QmlHarness::sceneRect(plain).top());
        QQuickItem* titled = view->find(QStringLiteral("sample.features"));
        const QRectF heading = QmlHarness::sceneRect(view->find(QStringLiteral("sample.features.title")));
        QCOMPARE(QmlHarness::sceneRect(view->find(QStringLiteral("sample.features.box"))).top(), heading.bottom() + 6);
        QCOMPARE(heading.top(), QmlHarness::sceneRect(titled).top());
    }

    // In a narrow window the Czech texts wrap onto further lines; rows grow, nothing is cut off or
    // runs under the control beside it.
    void longCzechTextsWrap_data()
    {
        QTest::addColumn<bool>("modern");
        QTest::newRow("modern") << true;
        QTest::newRow("classic") << false;
    }

    void longCzechTextsWrap()
    {
        QFETCH(bool, modern);
        m_state->setLanguage(AppLanguage::cs);
        auto view = loadSample(modern, {560, 700});
        for (const char* row : {"sample.agents", "sample.inheritance", "sample.icon"}) {
            const QString name = QString::fromLatin1(row);
            QQuickItem* rowItem = view->find(name);
            QQuickItem* caption = view->find(name + QStringLiteral(".caption"));
            QQuickItem* control = view->find(name + QStringLiteral(".control"));
            QVERIFY2(caption && control, row);
            QVERIFY2(caption->property("lineCount").toInt() > 1, row);
            QVERIFY2(!caption->property("truncated").toBool(), row);
            const QRectF text = QmlHarness::sceneRect(caption);
            const QRectF rowArea = QmlHarness::sceneRect(rowItem);
            QVERIFY2(text.bottom() <= rowArea.bottom() - 10, row);
            // The title (and its badge) sit above the caption, inside the row.
            for (const QString& part : {QStringLiteral(".title"), QStringLiteral(".badge")}) {
                QQuickItem* item = view->find(name + part);
                if (!QmlHarness::isShown(item))
                    continue;
                const QRectF area = QmlHarness::sceneRect(item);
                QVERIFY2(area.bottom() <= text.top() && area.top() >= rowArea.top() + 10, qPrintable(name + part));
                QVERIFY2(area.right() <= QmlHarness::sceneRect(control).left() - 12, qPrintable(name + part));
            }
            QVERIFY2(text.right() <= QmlHarness::sceneRect(control).left() - 12, row);
            // Every line is laid out inside the label's width.
            QVERIFY2(caption->property("contentWidth").toReal() <= caption->width(), row);
        }
        QQuickItem* subtitle = view->find(QStringLiteral("sample.page.subtitle"));
        QVERIFY(subtitle->property("lineCount").toInt() > 1);
        QVERIFY(QmlHarness::sceneRect(subtitle).right() <= QmlHarness::sceneRect(view->find(QStringLiteral("sample.page"))).right());
        view->screenshot(QStringLiteral("view-kit-cs-narrow-%1").arg(modern ? QStringLiteral("modern") : QStringLiteral("classic")));
    }

    // A link takes clicks anywhere in its row, empty space included; selected, it reads semibold
    // on its background and carries the selected state.
    void sidebarLinkTakesClicksAnywhere()
    {
        QmlHarness view;
        QQuickItem* root = view.loadSource(R"(
            import QtQuick
            import QtQuick.Layouts
            import Quelvar
            ColumnLayout {
                property int clicks: 0
                property bool selected: false
                TourSidebarLink {
                    objectName: "settings.sidebar.link.general"
                    title: "General"
                    isSelected: parent.selected
                    onClicked: parent.clicks++
                }
                Item { Layout.fillHeight: true }
            })",
                                           {}, {200, 120});
        QVERIFY2(root, qPrintable(view.errors().join(u'\n')));
        QQuickItem* link = view.find(QStringLiteral("settings.sidebar.link.general"));
        QCOMPARE(link->height(), 36.0);
        view.click(link, QPointF(link->width() - 4, link->height() - 3));
        view.click(link, QPointF(4, 2));
        QCOMPARE(root->property("clicks").toInt(), 2);

        QQuickItem* title = view.find(QStringLiteral("settings.sidebar.link.general.title"));
        QQuickItem* button = view.find(QStringLiteral("settings.sidebar.link.general.button"));
        QCOMPARE(title->property("font").value<QFont>().weight(), QFont::Normal);
        QVERIFY(!QmlHarness::isShown(view.find(QStringLiteral("settings.sidebar.link.general.background"))));
        QVERIFY(!QAccessible::queryAccessibleInterface(button)->state().selected);
        root->setProperty("selected", true);
        view.settle();
        QCOMPARE(title->property("font").value<QFont>().weight(), QFont::DemiBold);
        QVERIFY(QmlHarness::isShown(view.find(QStringLiteral("settings.sidebar.link.general.background"))));
        QVERIFY(QAccessible::queryAccessibleInterface(button)->state().selected);
    }

    // The brand header shows the status item's icon as the tray does, and follows the state at
    // once: starting a session and choosing another style.
    void brandHeaderFollowsTheStateLive()
    {
        auto view = loadSample(true);
        QQuickItem* icon = view->find(QStringLiteral("sample.brand.icon"));
        const QColor ink = TourStyle::primaryColor();
        QCOMPARE(icon->property("source").toUrl(),
                 QUrl(SymbolImageProvider::menuBarIconUrl(MenuBarIconStyle::thumb, false, ink)));
        QString fault = view->liveUpdateFault(icon, "source", [&] { m_state->setIsActive(true); },
                                              QUrl(SymbolImageProvider::menuBarIconUrl(MenuBarIconStyle::thumb, true, ink)));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        fault = view->liveUpdateFault(icon, "source", [&] { m_state->setMenuBarIconStyle(MenuBarIconStyle::coffee); },
                                      QUrl(SymbolImageProvider::menuBarIconUrl(MenuBarIconStyle::coffee, true, ink)));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(icon->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("sample.brand.version"))),
                 L(QStringLiteral("tour.version"), QStringLiteral("1.11.2")));
    }

    // A language switch through the state object rebuilds the keyed content in the new language;
    // so does a new localisation revision.
    void languageSwitchRebuildsTheContent()
    {
        auto view = loadSample(true);
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("sample.page.title"))),
                 L(QStringLiteral("tour.heading.whats_new"), QStringLiteral("1.11")));
        m_state->setLanguage(AppLanguage::cs);
        view->settle();
        const QString czech = L(QStringLiteral("tour.heading.whats_new"), QStringLiteral("1.11"));
        QCOMPARE(czech, QStringLiteral("Novinky v Quelvaru 1.11"));
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("sample.page.title"))), czech);

        // Switching back by hand leaves the key alone: the content is not rebuilt.
        useEnglish();
        view->settle();
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("sample.page.title"))), czech);
        m_state->setLocalizationRevision(1);
        view->settle();
        QCOMPARE(QmlHarness::text(view->find(QStringLiteral("sample.page.title"))), QStringLiteral("New in Quelvar 1.11"));
        QVERIFY(view->warnings().isEmpty());
    }

    // Pictures of the sample page for review, in both languages and both looks.
    void screenshots_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<bool>("modern");
        for (AppLanguage language : {AppLanguage::en, AppLanguage::cs}) {
            for (bool modern : {true, false}) {
                const QString name = rawValue(language) + (modern ? QStringLiteral("-modern") : QStringLiteral("-classic"));
                QTest::newRow(qPrintable(name)) << language << modern;
            }
        }
    }

    void screenshots()
    {
        QFETCH(AppLanguage, language);
        QFETCH(bool, modern);
        m_state->setLanguage(language);
        auto view = loadSample(modern);
        const QString path = view->screenshot(QStringLiteral("view-kit-%1-%2").arg(rawValue(language), modern ? QStringLiteral("modern") : QStringLiteral("classic")));
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QImage picture(path);
        QCOMPARE(picture.size(), QSize(900, 640));
        QVERIFY(colourCount(picture) >= 8);
    }
};

QUELVAR_TEST(ViewKitTest);
#include "ViewKitTest.moc"
