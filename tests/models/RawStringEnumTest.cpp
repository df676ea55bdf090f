#include "models/ActivationReason.h"
#include "models/AssertionType.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

namespace {

template <class E>
QStringList rawValues()
{
    QStringList names;
    for (const E value : allCases<E>())
        names.append(rawValue(value));
    return names;
}

} // namespace

class RawStringEnumTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void casesAreNamedInOrder()
    {
        QCOMPARE(rawValues<ActivationReason>(),
                 QStringList({"manual", "timer", "profile", "externalDisplay", "mirroring", "trustedNetwork",
                              "processRunning", "working", "agentRunning"}));
        QCOMPARE(rawValues<AssertionType>(), QStringList({"noIdleSleep", "noSystemSleep", "noDisplaySleep"}));
        // The case order is the strength order.
        QCOMPARE(std::max(AssertionType::noDisplaySleep, AssertionType::noSystemSleep), AssertionType::noDisplaySleep);
        QCOMPARE(std::max(AssertionType::noIdleSleep, AssertionType::noSystemSleep), AssertionType::noSystemSleep);
    }

    void readsOnlyExactNames()
    {
        QCOMPARE(fromRawValue<ActivationReason>(u"agentRunning"), ActivationReason::agentRunning);
        QCOMPARE(fromRawValue<AssertionType>(u"noDisplaySleep"), AssertionType::noDisplaySleep);
        for (const QString text : {"NoIdleSleep", "noIdleSleep ", "", "noSleep"})
            QVERIFY2(!fromRawValue<AssertionType>(text), qPrintable(text));
    }

    void storesNamesAndRejectsUnknownOnes()
    {
        const QList<ActivationReason> reasons{ActivationReason::trustedNetwork, ActivationReason::manual};
        QCOMPARE(Json::encode(reasons), QByteArray(R"(["trustedNetwork","manual"])"));
        QCOMPARE(Json::decode<QList<ActivationReason>>(R"(["trustedNetwork","manual"])"), reasons);
        QCOMPARE(Json::decode<AssertionType>(R"("noSystemSleep")"), AssertionType::noSystemSleep);

        try {
            Json::decode<QList<AssertionType>>(R"(["noIdleSleep","NoIdleSleep"])");
            QFAIL("decoded a wrongly spelled case");
        } catch (const DecodingError& error) {
            QCOMPARE(error.kind(), DecodingError::Kind::dataCorrupted);
            QCOMPARE(error.codingPath(), QStringList({"Index 1"}));
            QCOMPARE(error.description(), QStringLiteral("Cannot initialize AssertionType from invalid String value NoIdleSleep"));
        }
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::decode<ActivationReason>("3"));
    }
};

QUELVAR_TEST(RawStringEnumTest);
#include "RawStringEnumTest.moc"
