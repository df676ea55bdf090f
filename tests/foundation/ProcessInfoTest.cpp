/*
 * Checks that a test host is recognised by either of two environment variables. Each row sets or
 * unsets both, so the environment the tests were started in does not affect the result.
 */
#include "foundation/ProcessInfo.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

class ProcessInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recognisesTheTestHost_data()
    {
        // A null value leaves the variable unset.
        QTest::addColumn<QByteArray>("configurationPath");
        QTest::addColumn<QByteArray>("testHost");
        QTest::addColumn<bool>("expected");
        QTest::newRow("neither") << QByteArray() << QByteArray() << false;
        // An empty value is not a null one: the variable exists with no text in it, and its
        // presence alone must be enough.
        QTest::newRow("configuration present but empty") << QByteArray("") << QByteArray() << true;
        QTest::newRow("test configuration") << QByteArray("/tmp/run.xctestconfiguration") << QByteArray() << true;
        QTest::newRow("test host") << QByteArray() << QByteArray("1") << true;
        QTest::newRow("both") << QByteArray("/tmp/run.xctestconfiguration") << QByteArray("1") << true;
    }
    void recognisesTheTestHost()
    {
        QFETCH(QByteArray, configurationPath);
        QFETCH(QByteArray, testHost);
        // Remembered because whoever runs the tests may have set this variable already.
        const bool hostWasSet = qEnvironmentVariableIsSet("QUELVAR_TEST_HOST");
        {
            // Both overrides last until the end of the block, and the check has to happen inside
            // it.
            const test::ScopedEnvironmentVariable configuration("XCTestConfigurationFilePath", configurationPath);
            const test::ScopedEnvironmentVariable host("QUELVAR_TEST_HOST", testHost);
            QTEST(ProcessInfo::isXCTestHost(), "expected");
        }
        // Afterwards the variable must be present or absent just as before, or later tests would
        // run in a changed environment.
        QCOMPARE(qEnvironmentVariableIsSet("QUELVAR_TEST_HOST"), hostWasSet);
    }
};

QUELVAR_TEST(ProcessInfoTest);
#include "ProcessInfoTest.moc"
