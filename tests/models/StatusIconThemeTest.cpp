#include "SymbolicDrawing.h"
#include "models/IconLibrary.h"
#include "models/MenuBarIconStyle.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTest>

using namespace quelvar;

namespace {

// Where the install step takes the symbolic icons from.
QString committedPath(const QString& themeName)
{
    return QStringLiteral(QUELVAR_SOURCE_DIR "/resources/desktop/status-icons/%1.svg").arg(themeName);
}

// Which pixels of `svg` drawn `pixels` square are at least half covered.
QList<bool> coverage(const QByteArray& svg, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, IconLibrary::aspectFit(renderer.viewBoxF().size(), QRectF(0, 0, pixels, pixels)));
    }
    QList<bool> covered;
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x)
            covered.append(qAlpha(image.pixel(x, y)) >= 128);
    return covered;
}

double overlap(const QList<bool>& first, const QList<bool>& second)
{
    int both = 0;
    int either = 0;
    for (qsizetype i = 0; i < first.size(); ++i) {
        both += first[i] && second[i] ? 1 : 0;
        either += first[i] || second[i] ? 1 : 0;
    }
    return either > 0 ? double(both) / either : 0.0;
}

} // namespace

// The status icons in the desktop's icon theme are made from the menu-bar drawings: filled shapes
// in the colour a tray sets, the same shape as the drawing, and the committed copies current.
class StatusIconThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void symbolicCopiesMatchTheDrawings()
    {
        const bool write = qEnvironmentVariableIsSet("QUELVAR_WRITE_STATUS_ICONS");
        for (MenuBarIconStyle style : MenuBarIconStyle::allCases()) {
            for (bool active : {false, true}) {
                const QString name = style.themeIconName(active);
                const QByteArray drawing = IconLibrary::bundled(style.drawingName(active));
                const QByteArray symbolic = test::symbolicDrawing(drawing);
                QVERIFY2(!symbolic.isEmpty(), qPrintable(name));

                // A tray that fills every shape with the panel's colour draws what the drawing
                // shows: no stroke survives, every shape takes the colour it is given.
                QVERIFY2(!symbolic.contains("stroke"), qPrintable(name));
                QCOMPARE(symbolic.count("<path "), symbolic.count("fill=\"currentColor\""));
                QVERIFY2(overlap(coverage(drawing, 64), coverage(symbolic, 64)) > 0.93, qPrintable(name));

                QFile file(committedPath(name));
                if (write) {
                    QVERIFY2(file.open(QIODevice::WriteOnly) && file.write(symbolic) == symbolic.size(), qPrintable(file.fileName()));
                    continue;
                }
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName() + QStringLiteral(" is missing: run scripts/make-status-icons")));
                QVERIFY2(file.readAll() == symbolic, qPrintable(name + QStringLiteral(" is stale: run scripts/make-status-icons")));
            }
        }
        // Nothing else lies in the folder the install step copies from.
        const QStringList files = QDir(QFileInfo(committedPath(QStringLiteral("x"))).path()).entryList(QDir::Files);
        QCOMPARE(files.size(), MenuBarIconStyle::allCases().size() * 2);
    }

    void themeNamesAreLowerCaseAndSymbolic()
    {
        QCOMPARE(MenuBarIconStyle(MenuBarIconStyle::originalCup).themeIconName(true), QStringLiteral("quelvar-originalcup-active-symbolic"));
        QCOMPARE(MenuBarIconStyle(MenuBarIconStyle::thumb).themeIconName(false), QStringLiteral("quelvar-thumb-inactive-symbolic"));
    }

    void drawingsWithoutShapesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not SVG") << QByteArray("\x89PNG\r\n");
        QTest::newRow("nothing drawn") << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 18 18'/>");
        QTest::newRow("picture")
            << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' viewBox='0 0 18 18'>"
                          "<image width='18' height='18' xlink:href='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
                          "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=='/></svg>");
    }

    void drawingsWithoutShapesGiveNothing()
    {
        QFETCH(QByteArray, data);
        QVERIFY(test::symbolicDrawing(data).isEmpty());
    }
};

QUELVAR_TEST(StatusIconThemeTest);
#include "StatusIconThemeTest.moc"
