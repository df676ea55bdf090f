/*
 * Checks the JSON form in which trusted networks and watched apps are stored, and how the records
 * compare and hash. The helpers build a valid stored object and then change or drop one key, so
 * each failing row differs from a good record in a single place. Encoded records are compared as
 * parsed JSON, which leaves key order and spacing out of the result.
 */
#include "models/TrustedNetwork.h"
#include "models/WatchedApp.h"
#include "support/TestRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>

using namespace quelvar;

namespace {

// Upper case without braces is the form the encoder must write. QUuid's own toString gives lower
// case, so the round trip would fail if the encoder used that text unchanged.
const QString kUuidText = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");

QJsonObject storedNetwork()
{
    return {{"id", kUuidText}, {"ssid", "Home"}, {"addedAt", 1.0}};
}

QJsonObject storedApp()
{
    return {{"id", kUuidText}, {"bundleID", "org.example.Render"}, {"name", "Render"}, {"addedAt", 1.0}};
}

// The object is taken by value, so the caller's copy stays as it was and calls can be nested.
QJsonObject with(QJsonObject object, const QString& key, const QJsonValue& value)
{
    object.insert(key, value);
    return object;
}

QJsonObject without(QJsonObject object, const QString& key)
{
    object.remove(key);
    return object;
}

// The brackets make the text an array document, from which the value is taken out again. Text that
// does not parse gives an undefined value, which equals no expected object.
QJsonValue parsed(const QByteArray& json)
{
    return QJsonDocument::fromJson("[" + json + "]").array().at(0);
}

} // namespace

class UserListsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedFormsRoundTrip()
    {
        // The id is read from lower case but must be written in upper case. The quarter second is
        // exact in binary, so the date can be compared without rounding.
        const TrustedNetwork network{QUuid::fromString(kUuidText.toLower()), QStringLiteral("Kancelář 5G"), Date(765432100.25)};
        QCOMPARE(parsed(Json::encode(network)),
                 QJsonValue(QJsonObject{{"id", kUuidText}, {"ssid", "Kancelář 5G"}, {"addedAt", 765432100.25}}));
        QCOMPARE(Json::decode<TrustedNetwork>(Json::encode(network)), network);

        const WatchedApp app{QUuid::fromString(kUuidText), QStringLiteral("org.example.Render"), QStringLiteral("Render"), Date(-12.5)};
        QCOMPARE(parsed(Json::encode(app)),
                 QJsonValue(QJsonObject{{"id", kUuidText}, {"bundleID", "org.example.Render"}, {"name", "Render"}, {"addedAt", -12.5}}));
        QCOMPARE(Json::decode<WatchedApp>(Json::encode(app)), app);

        // Keys the record does not know are ignored.
        QJsonObject withExtra = storedNetwork();
        withExtra.insert("note", "x");
        QCOMPARE(Json::decode<TrustedNetwork>(Json::serialize(withExtra)).ssid, QStringLiteral("Home"));
    }

    void oneBadElementFailsTheWholeList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QJsonArray>("stored");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("path");

        // For a missing key the path ends at the element that lacks it; for a bad value it goes on
        // to the key.
        QTest::newRow("network without addedAt")
            << "trusted" << QJsonArray{storedNetwork(), without(storedNetwork(), "addedAt")} << "keyNotFound" << QStringList{"Index 1"};
        // QUuid::fromString accepts braces, so this row needs a decoder stricter than Qt's parser.
        QTest::newRow("network id in braces")
            << "trusted" << QJsonArray{storedNetwork(), with(storedNetwork(), "id", "{" + kUuidText + "}")} << "dataCorrupted"
            << QStringList{"Index 1", "id"};
        QTest::newRow("network date as text")
            << "trusted" << QJsonArray{with(storedNetwork(), "addedAt", "2024-01-01")} << "typeMismatch"
            << QStringList{"Index 0", "addedAt"};
        QTest::newRow("app without bundleID")
            << "watched" << QJsonArray{storedApp(), without(storedApp(), "bundleID")} << "keyNotFound" << QStringList{"Index 1"};
        QTest::newRow("app name null")
            << "watched" << QJsonArray{with(storedApp(), "name", QJsonValue::Null)} << "valueNotFound" << QStringList{"Index 0", "name"};
    }
    void oneBadElementFailsTheWholeList()
    {
        QFETCH(QString, list);
        QFETCH(QJsonArray, stored);
        QFETCH(QString, kind);
        QFETCH(QStringList, path);

        const QByteArray json = Json::serialize(stored);
        try {
            // Decoding has to throw here. A size is only reached when a bad element was let
            // through, and the count then shows how many entries survived.
            const qsizetype decoded = list == u"trusted" ? Json::decode<QList<TrustedNetwork>>(json).size()
                                                         : Json::decode<QList<WatchedApp>>(json).size();
            QFAIL(qPrintable(QStringLiteral("decoded %1 entries").arg(decoded)));
        } catch (const DecodingError& error) {
            QCOMPARE(DecodingError::kindName(error.kind()), kind);
            QCOMPARE(error.codingPath(), path);
        }
    }

    void everyFieldTakesPartInEqualityAndHash()
    {
        // Changing just the id or just the name must make a different record. The set gets four
        // entries, two of them identical, and keeps three.
        const WatchedApp app{QUuid::fromString(kUuidText), QStringLiteral("org.example.Render"), QStringLiteral("Render"), Date(10)};
        WatchedApp sameAppOtherEntry = app;
        sameAppOtherEntry.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001"));
        WatchedApp renamed = app;
        renamed.name = QStringLiteral("Render Pro");
        QCOMPARE_NE(sameAppOtherEntry, app);
        QCOMPARE_NE(renamed, app);
        QCOMPARE(QSet<WatchedApp>({app, app, sameAppOtherEntry, renamed}).size(), 3);

        const TrustedNetwork network{QUuid::fromString(kUuidText), QStringLiteral("Home"), Date(0.0)};
        // 0.0 and -0.0 compare equal but have different bits. Equal records must hash alike or a
        // QSet could hold both, so the hash cannot be taken from the raw bits of the date.
        const TrustedNetwork sameMoment{network.id, network.ssid, Date(-0.0)};
        TrustedNetwork later = network;
        later.addedAt = Date(1);
        QCOMPARE(sameMoment, network);
        QCOMPARE(qHash(sameMoment), qHash(network));
        QCOMPARE_NE(later, network);
    }
};

QUELVAR_TEST(UserListsTest);
#include "UserListsTest.moc"
