#include "Version.h"
#include "core/Localization.h"
#include "support/EventLoop.h"
#include "support/TestRegistry.h"
#include "ui/AboutPanel.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

using namespace quelvar;
using namespace quelvar::test;

// The About window: what it says, that it never blocks, and that there is only ever one.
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
        first->showMinimized();
        panel.show();
        QCOMPARE(panel.dialog(), first.data());
        QVERIFY(first->isVisible() && !first->isMinimized());

        if (byButton)
            first->button(QMessageBox::Ok)->click();
        else
            first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(!panel.dialog());
        panel.show();
        QVERIFY(panel.dialog() && panel.dialog()->isVisible());
    }
};

QUELVAR_TEST(AboutPanelTest);
#include "AboutPanelTest.moc"
