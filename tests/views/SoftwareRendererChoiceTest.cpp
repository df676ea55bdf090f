/*
 * Builds small process environments by hand, passes each to the renderer choice in ViewEngine, and
 * checks the returned answer and, where software was chosen, the backend Qt Quick then reports.
 */
#include "support/TestRegistry.h"
#include "views/ViewEngine.h"

#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QTest>

using namespace quelvar;

// The windows draw with Qt Quick's software renderer unless the user named a renderer.
class SoftwareRendererChoiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aUsersChoiceWins_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        // True means the call picks software itself, not that the user chose something.
        QTest::addColumn<bool>("chosen");
        QTest::newRow("no choice") << QString() << QString() << true;
        // A variable that is set but empty counts as no choice, so software is still expected.
        QTest::newRow("an empty choice") << QStringLiteral("QT_QUICK_BACKEND") << QString() << true;
        QTest::newRow("a scene graph backend") << QStringLiteral("QT_QUICK_BACKEND") << QStringLiteral("rhi") << false;
        QTest::newRow("the older name for it") << QStringLiteral("QMLSCENE_DEVICE") << QStringLiteral("rhi") << false;
        QTest::newRow("a graphics API") << QStringLiteral("QSG_RHI_BACKEND") << QStringLiteral("opengl") << false;
    }
    void aUsersChoiceWins()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(bool, chosen);
        QProcessEnvironment environment;
        // An unrelated variable, present in every row, must not pass for a renderer choice.
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin"));
        // The "no choice" row has no variable name, so its environment holds PATH alone.
        if (!variable.isEmpty())
            environment.insert(variable, value);

        QCOMPARE(ViewEngine::chooseSoftwareRendererUnlessUserChose(environment), chosen);
        // Tests draw in software anyway, so choosing it here changes nothing for the others.
        if (chosen)
            QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
    }
};

QUELVAR_TEST(SoftwareRendererChoiceTest);
#include "SoftwareRendererChoiceTest.moc"
