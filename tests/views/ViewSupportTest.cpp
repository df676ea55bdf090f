#include "core/Localization.h"
#include "core/WelcomeTour.h"
#include "foundation/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "views/BrandHeaderModel.h"
#include "views/StateObservation.h"
#include "views/SymbolImageProvider.h"
#include "ui/SymbolTable.h"

#include <QTest>

using namespace quelvar;
using quelvar::test::QmlHarness;

Q_DECLARE_METATYPE(std::optional<quelvar::AppLanguage>)

namespace {

// A state object whose published value has no change signal: a view reading it could go stale.
class SilentState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isActive READ isActive CONSTANT)
public:
    bool isActive() const { return true; }
};

// Pixels carrying ink, and how many of them are not in `color`.
std::pair<int, int> ink(const QImage& image, const QColor& color)
{
    int inked = 0;
    int other = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0)
                continue;
            ++inked;
            // Premultiplied storage rounds the colour of soft edges by a step or two.
            const int distance = std::max({std::abs(pixel.red() - color.red()), std::abs(pixel.green() - color.green()),
                                           std::abs(pixel.blue() - color.blue())});
            if (pixel.alpha() > 200 && distance > 3)
                ++other;
        }
    }
    return {inked, other};
}

} // namespace

// The C++ side of the views: the localisation bridge, the symbol table and the reading of the
// state object.
class ViewSupportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Script numbers reach the tables as integers when whole, so counts read "2", not "2.0".
    void textsFillArgumentsFromScript_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no argument") << "Texts.L(\"tour.back\")" << "tour.back";
        QTest::newRow("whole numbers") << "Texts.L(\"tour.step_counter\", 2, 5)" << "tour.step_counter(2|5)";
        QTest::newRow("computed whole number") << "Texts.L(\"tour.step_counter\", 10 / 4 * 2, 3)" << "tour.step_counter(5|3)";
        QTest::newRow("fraction") << "Texts.L(\"k\", 2.5)" << "k(2.5)";
        QTest::newRow("text") << "Texts.L(\"tour.version\", \"1.11\")" << "tour.version(1.11)";
        QTest::newRow("three") << "Texts.L(\"k\", \"a\", 1, \"c\")" << "k(a|1|c)";
    }

    void textsFillArgumentsFromScript()
    {
        QFETCH(QString, expression);
        QFETCH(QString, expected);
        test::PseudoLocalization pseudo;
        QmlHarness view;
        QQuickItem* root = view.loadSource(
            QStringLiteral("import QtQuick\nimport Quelvar\nItem { property string shown: %1 }").arg(expression).toUtf8(), {},
            {100, 100});
        QVERIFY2(root, qPrintable(view.errors().join(u'\n')));
        QCOMPARE(root->property("shown").toString(), expected);
    }

    // A language switch raises the bridge's revision, for texts kept outside keyed content.
    void textsRevisionFollowsLanguageSwitches()
    {
        QmlHarness view;
        QQuickItem* root = view.loadSource("import QtQuick\nimport Quelvar\nItem { property int revision: Texts.revision }", {},
                                           {100, 100});
        QVERIFY(root);
        const int before = root->property("revision").toInt();
        NotificationCenter::shared().post(QString::fromLatin1(Localization::languageChanged));
        QCOMPARE(root->property("revision").toInt(), before + 1);
    }

    // Views post and hear in-process notifications as C++ code does, user info included.
    void viewsPostAndHearNotifications()
    {
        QVariantMap heard;
        NotificationCenter& center = NotificationCenter::shared();
        NotificationObservation observation(center, center.addObserver(QStringLiteral("com.mirtel.showSettings"),
                                                                       [&](const Notification& n) { heard = n.userInfo; }));
        QmlHarness view;
        QQuickItem* root = view.loadSource(R"(
            import QtQuick
            import Quelvar
            Item {
                property string tab
                NotificationObserver {
                    name: "com.mirtel.newProfile"
                    onPosted: (userInfo) => Notifications.post("com.mirtel.showSettings", {tab: "battery", from: userInfo.from})
                }
            })",
                                           {}, {100, 100});
        QVERIFY2(root, qPrintable(view.errors().join(u'\n')));
        center.post(QStringLiteral("com.mirtel.newProfile"), {{QStringLiteral("from"), QStringLiteral("sidebar")}});
        QCOMPARE(heard, (QVariantMap{{QStringLiteral("tab"), QStringLiteral("battery")}, {QStringLiteral("from"), QStringLiteral("sidebar")}}));
        QVERIFY(view.warnings().isEmpty());
    }

    // The harness types into a field character by character, letters beyond ASCII included.
    void harnessTypesIntoFields()
    {
        QmlHarness view;
        view.loadSource("import QtQuick\nimport QtQuick.Controls\nTextField { objectName: \"field\" }", {}, {300, 60});
        QQuickItem* field = view.find(QStringLiteral("field"));
        QVERIFY(field);
        view.type(field, QStringLiteral("Žluťoučký kůň 7"));
        QCOMPARE(QmlHarness::text(field), QStringLiteral("Žluťoučký kůň 7"));
    }

    // Every symbol of the table is drawn, in the colour asked for only.
    void drawsEverySymbolInItsTint()
    {
        const QColor tint(10, 102, 216);
        for (const QString& symbol : SymbolTable::names()) {
            QVERIFY2(!SymbolTable::drawingName(symbol).isEmpty(), qPrintable(symbol));
            test::LogCapture log;
            const QImage image = SymbolTable::render(symbol, {36, 36}, tint);
            QCOMPARE(image.size(), QSize(36, 36));
            const auto [inked, other] = ink(image, tint);
            QVERIFY2(inked > 20, qPrintable(symbol));
            QCOMPARE(other, 0);
            QVERIFY2(log.records().isEmpty(), qPrintable(symbol + QStringLiteral(": ") + log.texts().join(u' ')));
        }
    }

    // The symbols that release notes and sidebar entries carry are all in the table.
    void tableHoldsTheSymbolsInUse()
    {
        QStringList used{"gearshape", "person.crop.rectangle.stack", "bolt", "checkmark.shield", "laptopcomputer",
                         "battery.100", "slider.horizontal.3", "person.crop.rectangle", "plus", "sparkles",
                         "ladybug", "checkmark", "info.circle", "exclamationmark.triangle.fill", "minus.circle",
                         "xmark", "arrow.counterclockwise"};
        for (const QList<WelcomeTour::Note>& notes : WelcomeTour::releaseNotes())
            for (const WelcomeTour::Note& note : notes)
                used.append(note.symbol);
        const QStringList known = SymbolTable::names();
        for (const QString& symbol : std::as_const(used))
            QVERIFY2(known.contains(symbol), qPrintable(symbol));
        QCOMPARE(SymbolTable::themeName(QStringLiteral("folder")), QStringLiteral("folder"));
        QCOMPARE(SymbolTable::themeName(QStringLiteral("sparkles")), QString());
    }

    void unknownSymbolIsLoggedAndDrawnAsAQuestion()
    {
        test::LogCapture log;
        const QImage image = SymbolTable::render(QStringLiteral("no.such.symbol"), {18, 18}, Qt::black);
        QVERIFY(log.contains(QStringLiteral("No drawing for symbol no.such.symbol"), LogLevel::error));
        QCOMPARE(image, SymbolTable::render(QString::fromLatin1(SymbolTable::kFallbackSymbol), {18, 18}, Qt::black));
    }

    // The tray's icon as the views show it: the state's drawing, tinted, at the size asked for.
    void providesTheStatusItemIcon()
    {
        SymbolImageProvider provider;
        const QString prefix = QStringLiteral("image://quelvar/");
        const auto request = [&](MenuBarIconStyle style, bool active) {
            const QString id = SymbolImageProvider::menuBarIconUrl(style, active, Qt::red).mid(prefix.size());
            QSize size;
            const QImage image = provider.requestImage(id, &size, {36, 36});
            return std::pair(image, size);
        };
        const auto [active, size] = request(MenuBarIconStyle::thumb, true);
        QCOMPARE(size, QSize(36, 36));
        QCOMPARE(ink(active, Qt::red).second, 0);
        QVERIFY(ink(active, Qt::red).first > 50);
        QVERIFY(active != request(MenuBarIconStyle::thumb, false).first);
        QVERIFY(active != request(MenuBarIconStyle::coffee, true).first);
    }

    // The state object may publish the language and the icon style as the enumeration, as the
    // raw value or as the position among the cases; anything else reads as nothing.
    void readsPublishedForms_data()
    {
        QTest::addColumn<QVariant>("published");
        QTest::addColumn<std::optional<AppLanguage>>("language");
        QTest::newRow("enumeration") << QVariant::fromValue(AppLanguage::cs) << std::optional(AppLanguage::cs);
        QTest::newRow("raw value") << QVariant(QStringLiteral("en")) << std::optional(AppLanguage::en);
        QTest::newRow("position") << QVariant(2) << std::optional(AppLanguage::cs);
        QTest::newRow("other case") << QVariant(QStringLiteral("CS")) << std::optional<AppLanguage>();
        QTest::newRow("out of range") << QVariant(3) << std::optional<AppLanguage>();
        QTest::newRow("nothing") << QVariant() << std::optional<AppLanguage>();
    }

    void readsPublishedForms()
    {
        QFETCH(QVariant, published);
        QFETCH(std::optional<AppLanguage>, language);
        QCOMPARE(StateObservation::language(published), language);
    }

    void readsPublishedIconStyles()
    {
        const std::optional<MenuBarIconStyle> coffee(MenuBarIconStyle::coffee);
        QCOMPARE(StateObservation::menuBarIconStyle(QVariant::fromValue(MenuBarIconStyle::coffee)), coffee);
        QCOMPARE(StateObservation::menuBarIconStyle(QStringLiteral("coffee")), coffee);
        QCOMPARE(StateObservation::menuBarIconStyle(1), coffee);
        QCOMPARE(StateObservation::menuBarIconStyle(QStringLiteral("Coffee")), std::nullopt);
        QCOMPARE(StateObservation::menuBarIconStyle(9), std::nullopt);
    }

    // A value a view shows but cannot follow is reported rather than left to go stale in silence.
    void reportsStateValuesWithoutChangeSignals()
    {
        test::LogCapture log;
        SilentState state;
        BrandHeaderModel header;
        header.setState(&state);
        QVERIFY(log.contains(QStringLiteral("State property isActive has no change signal; views showing it would go stale"),
                             LogLevel::error));
        QVERIFY(log.contains(QStringLiteral("State object has no property menuBarIconStyle"), LogLevel::error));
        QVERIFY(header.iconSource().contains(QStringLiteral("/menubar/thumb/active/")));
    }
};

QUELVAR_TEST(ViewSupportTest);
#include "ViewSupportTest.moc"
