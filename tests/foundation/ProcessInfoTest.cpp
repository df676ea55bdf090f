#include "foundation/ProcessInfo.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

namespace {
// Sets or unsets a variable for one test and puts the old value back afterwards.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const QByteArray& value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_oldValue(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironmentVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_oldValue);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_oldValue;
};
} // namespace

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
        QTest::newRow("configuration present but empty") << QByteArray("") << QByteArray() << true;
        QTest::newRow("test configuration") << QByteArray("/tmp/run.xctestconfiguration") << QByteArray() << true;
        QTest::newRow("test host") << QByteArray() << QByteArray("1") << true;
        QTest::newRow("both") << QByteArray("/tmp/run.xctestconfiguration") << QByteArray("1") << true;
    }
    void recognisesTheTestHost()
    {
        QFETCH(QByteArray, configurationPath);
        QFETCH(QByteArray, testHost);
        const bool hostWasSet = qEnvironmentVariableIsSet("QUELVAR_TEST_HOST");
        {
            const ScopedEnvironmentVariable configuration("XCTestConfigurationFilePath", configurationPath);
            const ScopedEnvironmentVariable host("QUELVAR_TEST_HOST", testHost);
            QTEST(ProcessInfo::isXCTestHost(), "expected");
        }
        QCOMPARE(qEnvironmentVariableIsSet("QUELVAR_TEST_HOST"), hostWasSet);
    }
};

QUELVAR_TEST(ProcessInfoTest);
#include "ProcessInfoTest.moc"
