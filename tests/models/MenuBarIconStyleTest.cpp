/*
 * Checks that each menu-bar icon style yields a monochrome mask of the right size for both states,
 * and that bad input still gives a usable image. Drawings reach the style through a lookup
 * function from name to SVG bytes, which the tests replace to simulate missing, broken or
 * specially shaped drawings. Results are judged by counting pixels and by comparing whole images,
 * while a log capture, created before the drawing starts, shows whether a fallback was taken.
 */
#include "foundation/LocalizedText.h"
#include "models/MenuBarIconStyle.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <limits>

using namespace quelvar;

// Needed for the QFETCH columns that hold a style.
Q_DECLARE_METATYPE(MenuBarIconStyle)

namespace {

// Pixels of `image` (device pixels) inside `area` that carry any ink.
int inkedPixels(const QImage& image, const QRect& area)
{
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive loops. The area must lie within the image.
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

int colouredPixels(const QImage& image)
{
    // Masks the alpha byte away and counts pixels with any red, green or blue left. Black ink of
    // any opacity counts as zero, as does a fully transparent black pixel.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0x00ffffff) != 0 ? 1 : 0;
    return count;
}

// A drawing that fills its whole box, so the drawn area shows exactly where the box landed.
QByteArray solidDrawing(int width, int height)
{
    // One arg() call replaces every occurrence of its marker, so width fills both the viewBox and
    // the rectangle. The fill is deliberately not black, so colour that survives into the mask
    // would be counted.
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 %1 %2'><rect width='%1' height='%2' fill='#c03'/></svg>")
        .arg(width)
        .arg(height)
        .toUtf8();
}

} // namespace

class MenuBarIconStyleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Localization::setPseudoLocalization(false); }

    void displayNamesComeFromBothTables()
    {
        // With pseudo-localization on, the display name is the key itself, which shows the key the
        // style asks for.
        Localization::setPseudoLocalization(true);
        QCOMPARE(MenuBarIconStyle(MenuBarIconStyle::originalCup).displayName(), QStringLiteral("settings.icon.originalCup"));
        // The real tables are then loaded one by one, so a style missing from either language
        // fails with the language and style named.
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("cs")}) {
            const StringTable table = StringTable::load(language, Localization::tableRoot());
            for (MenuBarIconStyle style : MenuBarIconStyle::allCases())
                QVERIFY2(table.find(QStringLiteral("settings.icon.") + style.rawValue()),
                         qPrintable(language + u' ' + style.rawValue()));
        }
    }

    void everyStyleDrawsItsOwnMaskInBothStates_data()
    {
        QTest::addColumn<MenuBarIconStyle>("style");
        QTest::addColumn<qreal>("devicePixelRatio");
        for (MenuBarIconStyle style : MenuBarIconStyle::allCases()) {
            QTest::addRow("%s@1x", qPrintable(style.rawValue())) << style << qreal(1.0);
            QTest::addRow("%s@2x", qPrintable(style.rawValue())) << style << qreal(2.0);
        }
    }
    void everyStyleDrawsItsOwnMaskInBothStates()
    {
        QFETCH(MenuBarIconStyle, style);
        QFETCH(qreal, devicePixelRatio);

        test::LogCapture log;
        const TemplateImage active = style.image(true, devicePixelRatio);
        const TemplateImage inactive = style.image(false, devicePixelRatio);
        QVERIFY2(log.texts().isEmpty(), qPrintable(log.texts().join(u'\n'))); // no fallback: the drawing ships

        // The icon is 18 units wide: 18 pixels at 1x and 36 at 2x. The device-independent size
        // must stay 18 in both cases.
        const int pixels = qRound(18 * devicePixelRatio);
        for (const TemplateImage& icon : {active, inactive}) {
            QVERIFY(icon.isTemplate);
            QCOMPARE(icon.image.size(), QSize(pixels, pixels));
            QCOMPARE(icon.image.deviceIndependentSize(), QSizeF(18, 18));
            QVERIFY(inkedPixels(icon.image, icon.image.rect()) > pixels); // more than a stray line
            QCOMPARE(colouredPixels(icon.image), 0); // a mask: the drawing lives in alpha alone
        }
        // The two states must differ in their pixels, not just in the flag checked below.
        QVERIFY(active.image != inactive.image);

        // What a desktop tray needs besides: the state, the same drawing at another size.
        QVERIFY(active.isActive && !inactive.isActive);
        // The redraw function remembers style and state, so a 54-pixel version matches one asked
        // for directly.
        QCOMPARE(active.redraw(3.0), style.image(true, 3.0).image);
    }

    void missingOrBrokenDrawingFallsBackToTheCup_data()
    {
        QTest::addColumn<QByteArray>("replacement");
        // An empty result from the lookup stands for a missing drawing; the next row returns bytes
        // that are not complete SVG.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a drawing") << QByteArray("<svg");
    }
    void missingOrBrokenDrawingFallsBackToTheCup()
    {
        QFETCH(QByteArray, replacement);

        // Replaces a single name and hands every other one to the bundled drawings, so the cup and
        // the inactive coffee icon stay available.
        const IconLookup withoutActiveCoffee = [&](const QString& name) {
            return name == u"MenuBar-coffee-active" ? replacement : IconLibrary::bundled(name);
        };
        test::LogCapture log;
        const TemplateImage icon = MenuBarIconStyle(MenuBarIconStyle::coffee).image(true, 2.0, withoutActiveCoffee);

        // The fallback is the inactive original cup, even though the active state was requested.
        QCOMPARE(icon.image, MenuBarIconStyle(MenuBarIconStyle::originalCup).image(false, 2.0).image);
        QVERIFY(icon.isTemplate);
        QVERIFY(log.contains(QStringLiteral("Menu-bar icon MenuBar-coffee-active is missing, drawing cup.and.saucer instead"),
                             LogLevel::error));
        // Other sizes draw the cup too, without saying so again.
        QCOMPARE(icon.redraw(1.0), MenuBarIconStyle(MenuBarIconStyle::originalCup).image(false, 1.0).image);
        // Counted after the redraw at 1x, so it proves that the redraw added no second line.
        QCOMPARE(log.texts(QStringLiteral("MenuBarIcon")).size(), 1);
        // The other state keeps its own drawing.
        QCOMPARE(MenuBarIconStyle(MenuBarIconStyle::coffee).image(false, 2.0, withoutActiveCoffee).image,
                 MenuBarIconStyle(MenuBarIconStyle::coffee).image(false, 2.0).image);
    }

    void drawingIsFittedAndCentred_data()
    {
        QTest::addColumn<QByteArray>("drawing");
        QTest::addColumn<QRect>("drawn"); // in device pixels at 2x
        // The box is 36 pixels square at 2x. A 36 by 12 drawing already fills the width, and the
        // remaining 24 rows split into 12 above and 12 below.
        QTest::newRow("wide: bands above and below") << solidDrawing(36, 12) << QRect(0, 12, 36, 12);
        // Height limits here: 18 units scale by 2 to 36, the width becomes 12, and (36 - 12) / 2 =
        // 12 pixels stay free on each side.
        QTest::newRow("tall: bands left and right") << solidDrawing(6, 18) << QRect(12, 0, 12, 36);
        QTest::newRow("small square: scaled up") << solidDrawing(3, 3) << QRect(0, 0, 36, 36);
    }
    void drawingIsFittedAndCentred()
    {
        QFETCH(QByteArray, drawing);
        QFETCH(QRect, drawn);

        const QImage image = MenuBarIconStyle(MenuBarIconStyle::ring).image(true, 2.0, [&](const QString&) { return drawing; }).image;
        QCOMPARE(image.size(), QSize(36, 36));
        // The first count shows that the expected area is completely filled, the second that no
        // ink lies outside it. For the wide drawing both are 36 * 12 = 432.
        QCOMPARE(inkedPixels(image, drawn), drawn.width() * drawn.height());
        QCOMPARE(inkedPixels(image, image.rect()), drawn.width() * drawn.height());
        QCOMPARE(colouredPixels(image), 0); // the drawing's red is gone: only its shape counts
    }

    void nothingToDrawGivesAnEmptyIcon()
    {
        test::LogCapture log;
        // The lookup finds nothing for any name, so the fallback cup fails as well. The icon keeps
        // its size and is fully transparent.
        const TemplateImage icon = MenuBarIconStyle(MenuBarIconStyle::thumb).image(false, 1.0, [](const QString&) { return QByteArray(); });
        QCOMPARE(icon.image.size(), QSize(18, 18));
        QCOMPARE(inkedPixels(icon.image, icon.image.rect()), 0);
        QVERIFY(log.contains(QStringLiteral("Menu-bar icon cup.and.saucer is missing too; the icon stays empty"), LogLevel::error));
    }

    void unusablePixelRatioDrawsAtOne_data()
    {
        QTest::addColumn<qreal>("devicePixelRatio");
        // Each of these ratios is replaced by 1.0. Used as given, 1e6 would ask for an image 18
        // million pixels wide.
        QTest::newRow("zero") << qreal(0);
        QTest::newRow("negative") << qreal(-2);
        QTest::newRow("not a number") << std::numeric_limits<qreal>::quiet_NaN();
        QTest::newRow("absurd") << qreal(1e6);
    }
    void unusablePixelRatioDrawsAtOne()
    {
        QFETCH(qreal, devicePixelRatio);
        test::LogCapture log;
        const TemplateImage icon = MenuBarIconStyle(MenuBarIconStyle::mug).image(true, devicePixelRatio);
        QCOMPARE(icon.image.size(), QSize(18, 18));
        QCOMPARE(icon.image.devicePixelRatio(), 1.0);
        // Exactly one log line per drawing, so a bad ratio is reported without repeating itself.
        QCOMPARE(log.startingWith(QStringLiteral("Menu-bar icon: unusable device pixel ratio")).size(), 1);
    }
};

// The class is declared with Q_OBJECT in a .cpp file, so its moc output has to be included here,
// after the class.
QUELVAR_TEST(MenuBarIconStyleTest);
#include "MenuBarIconStyleTest.moc"
