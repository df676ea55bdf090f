#include "Version.h"
#include "core/Localization.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"
#include "support/qml/QmlHarness.h"
#include "ui/AboutPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTest>

namespace {

// How many pixels of the About window's icon are of the program icon's blue tile.
int tilePixels(const QMessageBox& dialog)
{
    const QImage image = dialog.iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += pixel.alpha() == 255 && pixel.blue() > 200 && pixel.red() < 60 ? 1 : 0;
        }
    }
    return count;
}

// A desktop style that puts its pictures on the buttons of dialogs.
class IconButtonsStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        return hint == SH_DialogButtonBox_ButtonsHaveIcons ? 1 : QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

using namespace quelvar;
using namespace quelvar::test;

// The About window: what it says and shows, its frame, that it never blocks, and that there is only
// ever one.
class AboutPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        Localization::updateBundle(AppLanguage::en);
        drainPostedEvents();
    }

    void showsTheNameVersionAndFormerName_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("formerly");
        QTest::newRow("en") << AppLanguage::en << QStringLiteral("About Quelvar") << QStringLiteral("Version ")
                            << QStringLiteral("Formerly known as Mirtel.");
        QTest::newRow("cs") << AppLanguage::cs << QStringLiteral("O aplikaci Quelvar") << QStringLiteral("Verze ")
                            << QStringLiteral("Dříve známý jako Mirtel.");
    }
    void showsTheNameVersionAndFormerName()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, title);
        QFETCH(QString, version);
        QFETCH(QString, formerly);
        Localization::updateBundle(language);
        AboutPanel panel;
        panel.show();
        QMessageBox* const dialog = panel.dialog();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->text(), QStringLiteral("Quelvar"));
        QCOMPARE(dialog->informativeText(), version + QString::fromLatin1(kVersion) + u'\n' + formerly);
    }

    // The program's icon, a close button but nothing to minimise, maximise or resize, and room
    // beside the title for the window manager's buttons.
    void iconAndFrame()
    {
        Localization::updateBundle(AppLanguage::cs);
        AboutPanel panel;
        panel.show();
        QMessageBox* const dialog = panel.dialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QCOMPARE(dialog->iconPixmap().deviceIndependentSize().toSize(), QSize(AboutPanel::kIconSize, AboutPanel::kIconSize));
        // The tile covers most of the icon; the thumb on it is white.
        QVERIFY(tilePixels(*dialog) > AboutPanel::kIconSize * AboutPanel::kIconSize / 2);
        QVERIFY(!dialog->windowIcon().isNull());
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags.testFlags(Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY2(dialog->width() >= AboutPanel::kMinimumWidth, qPrintable(QString::number(dialog->width())));
        QVERIFY(dialog->width() >= dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 120);
        dialog->grab().save(QmlHarness::artifactsFolder() + QStringLiteral("/about-panel.png"));
    }

    // OK is a word alone, even under a style that gives dialog buttons the theme's pictures.
    void okCarriesNoPicture()
    {
        const QString style = QApplication::style()->name();
        QApplication::setStyle(new IconButtonsStyle(QStyleFactory::create(style)));
        const auto restore = qScopeGuard([&] { QApplication::setStyle(QStyleFactory::create(style)); });
        AboutPanel panel;
        panel.show();
        QAbstractButton* const ok = panel.dialog()->button(QMessageBox::Ok);
        QVERIFY(ok);
        QVERIFY(ok->icon().isNull());
    }

    // A second request brings the open window forward, minimised or not; once it is closed, however,
    // the next request builds a new one.
    void oneWindowAtATime_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("its button") << true;
        QTest::newRow("window closed") << false;
    }
    void oneWindowAtATime()
    {
        QFETCH(bool, byButton);
        AboutPanel panel;
        panel.show();
        const QPointer<QMessageBox> first = panel.dialog();
        QVERIFY(first);
        first->showMinimized();
        panel.show();
        const QMessageBox* shown = panel.dialog();
        QCOMPARE(shown, first.data());
        QVERIFY(shown && shown->isVisible() && !shown->isMinimized());

        if (byButton)
            first->button(QMessageBox::Ok)->click();
        else
            first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(!panel.dialog());
        panel.show();
        const QMessageBox* again = panel.dialog();
        QVERIFY(again && again->isVisible());
    }
};

QUELVAR_TEST(AboutPanelTest);
#include "AboutPanelTest.moc"
