/*
 * Checks that each language value survives a round trip through its raw text and through JSON, and
 * that other input is refused, either as an empty result or as a DecodingError.
 */
#include "models/AppLanguage.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

class AppLanguageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rawValuesRoundTripInOrder()
    {
        QStringList raw;
        for (AppLanguage language : allCases<AppLanguage>()) {
            raw.append(rawValue(language));
            QCOMPARE(fromRawValue<AppLanguage>(raw.last()), language);
            QCOMPARE(Json::decode<AppLanguage>(Json::encode(language)), language);
        }
        // Fixes both the texts and their order, so a new, renamed or moved case fails here.
        QCOMPARE(raw, (QStringList{"system", "en", "cs"}));
        QCOMPARE(Json::encode(AppLanguage::cs), QByteArray("\"cs\""));
    }

    void rejectsOtherTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("other case") << "System";
        QTest::newRow("region") << "cs-CZ";
        QTest::newRow("spaces") << " en";
        QTest::newRow("unsupported") << "de";
    }

    void rejectsOtherTexts()
    {
        QFETCH(QString, text);
        QVERIFY(!fromRawValue<AppLanguage>(text));
        try {
            // Serializing first makes the text a valid JSON string, so decoding fails on the value
            // and not on the syntax.
            Json::decode<AppLanguage>(Json::serialize(text));
            QFAIL("decoded an unknown language");
        } catch (const DecodingError& error) {
            QCOMPARE(error.kind(), DecodingError::Kind::dataCorrupted);
            QCOMPARE(error.description(), QStringLiteral("Cannot initialize AppLanguage from invalid String value ") + text);
        }
    }

    void rejectsNonStrings()
    {
        // A valid JSON number, refused for its type.
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::decode<AppLanguage>("1"));
    }
};

QUELVAR_TEST(AppLanguageTest);
#include "AppLanguageTest.moc"
