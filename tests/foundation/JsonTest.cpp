/*
 * Exercises the JSON layer in both directions: typed values are decoded from text with exact error
 * kinds, paths and descriptions, and encoded back to a fixed stored form. The small model below
 * stands for a typical user of the layer, and the helpers after it build one valid object and
 * variants with a single field changed. Later tables work on bare fragments, where the main
 * concern is numbers: integers that a double would have rounded, non-finite values and short float
 * text. Errors arrive as exceptions, so the failure tests catch them and compare what they carry.
 */
#include "foundation/Json.h"
#include "support/TestRegistry.h"

#include <QJsonDocument>
#include <QTest>

using namespace quelvar;

namespace {

// A small stored model with every kind of field: a UUID, a date, an integer, an optional string, a
// payload-free enum (raw string) and an enum with a payload ({"never":{}} or {"after":{"_0":N}}).
struct Entry {
    // Equality ignores the letter case of the text it was read from, since QUuid keeps the value
    // and not the spelling.
    QUuid id;
    Date addedAt;
    // Being an int, it limits the accepted JSON numbers to the int range, which the out-of-range
    // row relies on.
    int count = 0;
    std::optional<QString> note;
    QString mode; // "manual" or "timed"
    std::optional<int> afterSeconds; // absent means the "never" case

    // Reads the fields one after another and lets the first failure escape as a DecodingError, so
    // an entry is returned whole or not at all. With several bad fields, the order of the reads
    // decides which one is reported.
    static Entry decode(const JsonValue& json)
    {
        const JsonObject object = json.toObject();
        Entry entry;
        entry.id = object.decode<QUuid>(QStringLiteral("id"));
        entry.addedAt = object.decode<Date>(QStringLiteral("addedAt"));
        entry.count = object.decode<int>(QStringLiteral("count"));
        entry.note = object.decodeIfPresent<QString>(QStringLiteral("note"));
        // The JsonValue is kept beside its string because it knows its own path: an unknown mode
        // is then reported at "mode" and not at the enclosing object.
        const JsonValue mode = object.required(QStringLiteral("mode"));
        entry.mode = mode.toString();
        if (entry.mode != u"manual" && entry.mode != u"timed")
            mode.throwDataCorrupted(QStringLiteral("Cannot initialize Mode from invalid String value %1").arg(entry.mode));
        // An enum with payloads is stored as an object with exactly one key, and `singleCase`
        // throws for none or several. From {"after":{"_0":3600}} it yields the name "after" and
        // the payload {"_0":3600}. For "never" the payload is not looked at.
        const auto [name, payload] = object.required(QStringLiteral("trigger")).toObject().singleCase();
        if (name == u"after")
            entry.afterSeconds = payload.toObject().decode<int>(QStringLiteral("_0"));
        else if (name != u"never")
            payload.throwDataCorrupted(QStringLiteral("Unknown trigger %1").arg(name));
        return entry;
    }

    // Mirrors `decode` key for key, so a field added to one must be added to the other or the
    // round trip breaks. The mode is written as it stands; only decoding checks it.
    QJsonValue encode() const
    {
        QJsonObject object{{QStringLiteral("id"), Json::toJson(id)},
                           {QStringLiteral("addedAt"), Json::toJson(addedAt)},
                           {QStringLiteral("count"), count},
                           {QStringLiteral("mode"), mode}};
        // Kept out of the initializer list above because the key must not appear at all when there
        // is no note.
        Json::insertIfPresent(object, QStringLiteral("note"), note);
        object.insert(QStringLiteral("trigger"),
                      afterSeconds ? QJsonObject{{QStringLiteral("after"), QJsonObject{{QStringLiteral("_0"), *afterSeconds}}}}
                                   : QJsonObject{{QStringLiteral("never"), QJsonObject{}}});
        return object;
    }

    // Lets QCOMPARE check a round trip over the whole struct; a new field joins the comparison by
    // itself.
    bool operator==(const Entry&) const = default;
};

// Upper case, as the encoder writes it, and 36 characters long with its hyphens. The malformed
// UUID rows are all cut from this text.
const QString kUuidText = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

// The base for the tests: it decodes without error and leaves `note` out, so it also serves as the
// case of a missing optional.
QJsonObject validEntry()
{
    return {{QStringLiteral("id"), kUuidText},
            {QStringLiteral("addedAt"), 700000000.5},
            {QStringLiteral("count"), 3},
            {QStringLiteral("mode"), QStringLiteral("manual")},
            {QStringLiteral("trigger"), QJsonObject{{QStringLiteral("never"), QJsonObject{}}}}};
}

// Inserting replaces the value of a key that is present and adds one that is not, as with "note".
QJsonObject withField(const QString& key, const QJsonValue& value)
{
    QJsonObject object = validEntry();
    object.insert(key, value);
    return object;
}

QJsonObject withoutField(const QString& key)
{
    // Works on a fresh object, so one row's change cannot leak into another.
    QJsonObject object = validEntry();
    object.remove(key);
    return object;
}

// A list whose second element is the one under test, so every path starts at "Index 1".
QByteArray listWithSecond(const QJsonValue& second)
{
    // The valid first element decodes, so any failure comes from the second.
    return Json::serialize(QJsonArray{validEntry(), second});
}

// The scalars of `value`, in the order of its arrays and of its objects' members.
QList<JsonValue> leaves(const JsonValue& value)
{
    // Walks depth first and joins the results of the nested calls. Null counts as a scalar, while
    // an empty array or object adds nothing.
    QList<JsonValue> found;
    if (value.raw().isArray()) {
        const JsonArray array = value.toArray();
        for (qsizetype index = 0; index < array.size(); ++index)
            found += leaves(array.at(index));
    } else if (value.raw().isObject()) {
        // Goes through the members themselves instead of looking each key up, so that members
        // whose key Qt's lookup misses are still visited.
        for (const auto& member : value.toObject().members())
            found += leaves(member.second);
    } else {
        found.append(value);
    }
    return found;
}

} // namespace

// Keeps no state between slots; each builds its input from the helpers above or from literal text.
class JsonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row spoils one thing and states the kind, path and text of the error it must cause. The
    // path runs from the outermost container inwards.
    void reportsErrorKindPathAndDescription_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DecodingError::Kind>("kind");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("description");

        using Kind = DecodingError::Kind;
        const QStringList element{QStringLiteral("Index 1")};
        // Puts the keys behind the element's own step: `field({"trigger", "after", "_0"})` gives
        // "Index 1", "trigger", "after", "_0".
        const auto field = [&](const QStringList& keys) { return element + keys; };
        const QString badUuid = QStringLiteral("Attempted to decode UUID from invalid UUID string.");
        const QString invalidJson = QStringLiteral("The given data was not valid JSON.");
        const QString oneKey = QStringLiteral("Invalid number of keys found, expected one.");

        // A missing key ends the path at the object that lacks it, and only the description names
        // the key. A key that is present but null, as in the next row, is part of the path.
        QTest::newRow("missing required") << listWithSecond(withoutField("addedAt")) << Kind::keyNotFound << element
                                          << "No value associated with key \"addedAt\".";
        QTest::newRow("null required") << listWithSecond(withField("count", QJsonValue::Null)) << Kind::valueNotFound
                                       << field({"count"}) << "Expected Int value but found null instead.";
        QTest::newRow("null date") << listWithSecond(withField("addedAt", QJsonValue::Null)) << Kind::valueNotFound
                                   << field({"addedAt"}) << "Expected Date value but found null instead.";
        QTest::newRow("string for int") << listWithSecond(withField("count", "3")) << Kind::typeMismatch
                                        << field({"count"}) << "Expected to decode Int but found a string instead.";
        // A date is stored as a number, so text is refused as "Double", although a null in the
        // same place is reported as "Date".
        QTest::newRow("string for date") << listWithSecond(withField("addedAt", "2024-01-01")) << Kind::typeMismatch
                                         << field({"addedAt"}) << "Expected to decode Double but found a string instead.";
        QTest::newRow("fraction for int") << listWithSecond(withField("count", 3.5)) << Kind::dataCorrupted
                                          << field({"count"}) << "Parsed JSON number <3.5> does not fit in Int.";
        // Whole and well within 64 bits, but above 2147483647, the largest 32-bit int.
        QTest::newRow("int out of range") << listWithSecond(withField("count", 5000000000LL)) << Kind::dataCorrupted
                                          << field({"count"}) << "Parsed JSON number <5000000000> does not fit in Int.";
        // Here null stands where the entry itself should be, so the message speaks of the
        // container and the path stops at the element.
        QTest::newRow("null element") << listWithSecond(QJsonValue::Null) << Kind::valueNotFound << element
                                      << "Cannot get keyed decoding container -- found null value instead.";
        QTest::newRow("element not an object") << listWithSecond(true) << Kind::typeMismatch << element
                                               << "Expected to decode Dictionary<String, Any> but found a bool instead.";
        QTest::newRow("nested payload") << listWithSecond(withField("trigger", QJsonObject{{"after", QJsonObject{{"_0", "soon"}}}}))
                                        << Kind::typeMismatch << field({"trigger", "after", "_0"})
                                        << "Expected to decode Int but found a string instead.";
        // An object with no key and one with two give the same error, because neither names a
        // single case.
        QTest::newRow("case without keys") << listWithSecond(withField("trigger", QJsonObject{})) << Kind::typeMismatch
                                           << field({"trigger"}) << oneKey;
        QTest::newRow("case with two keys")
            << listWithSecond(withField("trigger", QJsonObject{{"never", QJsonObject{}}, {"after", QJsonObject{{"_0", 1}}}}))
            << Kind::typeMismatch << field({"trigger"}) << oneKey;
        // QUuid can parse the braced form by itself; the stored form is stricter and takes only
        // the bare 36 characters.
        QTest::newRow("uuid in braces") << listWithSecond(withField("id", "{" + kUuidText + "}")) << Kind::dataCorrupted
                                        << field({"id"}) << badUuid;
        QTest::newRow("uuid of 35 characters") << listWithSecond(withField("id", kUuidText.chopped(1))) << Kind::dataCorrupted
                                               << field({"id"}) << badUuid;
        QTest::newRow("uuid of 37 characters") << listWithSecond(withField("id", kUuidText + "0")) << Kind::dataCorrupted
                                               << field({"id"}) << badUuid;
        // Taking out 4 hyphens leaves 32 characters, and the four zeros bring it back to 36. A
        // check of the length alone would let this through, so the hyphens' places must count too.
        QTest::newRow("uuid without hyphens")
            << listWithSecond(withField("id", QString(kUuidText).remove(u'-') + "0000")) << Kind::dataCorrupted
            << field({"id"}) << badUuid;
        // Length and hyphens are right here, which leaves the digit as the only reason to refuse.
        QTest::newRow("uuid with non-hex digit") << listWithSecond(withField("id", QString(kUuidText).replace(0, 1, u'G')))
                                                 << Kind::dataCorrupted << field({"id"}) << badUuid;
        QTest::newRow("number for uuid") << listWithSecond(withField("id", 7)) << Kind::typeMismatch << field({"id"})
                                         << "Expected to decode String but found a number instead.";
        QTest::newRow("object for list") << QByteArray("{}") << Kind::typeMismatch << QStringList()
                                         << "Expected to decode Array<Any> but found a dictionary instead.";
        // Text that does not parse has no element to point at, so the path is empty in this and
        // the following rows.
        QTest::newRow("empty data") << QByteArray() << Kind::dataCorrupted << QStringList() << invalidJson;
        QTest::newRow("truncated") << QByteArray("[{\"id\":") << Kind::dataCorrupted << QStringList() << invalidJson;
        // Put between brackets, this would be a valid array of two, as would the next row. It must
        // still fail, because a text holds one value.
        QTest::newRow("two fragments") << QByteArray("1, 2") << Kind::dataCorrupted << QStringList() << invalidJson;
        QTest::newRow("two arrays") << QByteArray("[1] , [2]") << Kind::dataCorrupted << QStringList() << invalidJson;
        // A backslash before a raw U+FEFF is an escape JSON does not have, not the text "\ufeff".
        QTest::newRow("backslash before a raw U+FEFF") << QByteArray("[\"\\\xEF\xBB\xBF\"]") << Kind::dataCorrupted
                                                       << QStringList() << invalidJson;
        QTest::newRow("arrays smuggled through the wrapper") << QByteArray("1] , [2") << Kind::dataCorrupted
                                                             << QStringList() << invalidJson;
    }
    void reportsErrorKindPathAndDescription()
    {
        QFETCH(QByteArray, json);
        QFETCH(DecodingError::Kind, kind);
        QFETCH(QStringList, path);
        QFETCH(QString, description);

        // One bad element fails the whole list.
        try {
            // Decoding the list is what puts "Index 1" at the front of each expected path.
            const QList<Entry> entries = Json::decode<QList<Entry>>(json);
            QFAIL(qPrintable(QStringLiteral("decoded %1 entries").arg(entries.size())));
        } catch (const DecodingError& error) {
            // Compared by name so that a mismatch prints readable words instead of bare enum
            // values.
            QCOMPARE(DecodingError::kindName(error.kind()), DecodingError::kindName(kind));
            QCOMPARE(error.codingPath(), path);
            QCOMPARE(error.description(), description);
        }
    }

    // Fixes the layout of `what()`: the kind, " at ", the path joined with dots, then a colon and
    // the description.
    void errorMessageNamesKindAndPath()
    {
        const DecodingError error(DecodingError::Kind::valueNotFound, {"Index 1", "count"}, "Expected Int value but found null instead.");
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("valueNotFound at Index 1.count: Expected Int value but found null instead."));
    }

    void modelRoundTripsThroughItsStoredForm()
    {
        Entry entry;
        // Built from lower-case text on purpose: the stored form below must still come out in
        // upper case.
        entry.id = QUuid::fromString(kUuidText.toLower());
        // The half second has an exact binary form, so comparing for equality after the round trip
        // is sound.
        entry.addedAt = Date(700000000.5);
        entry.count = 3;
        entry.mode = QStringLiteral("timed");
        entry.afterSeconds = 3600;

        // Read back with Qt's own parser, so the stored form is checked without leaning on the
        // decoder under test. A mistake made alike in encoding and decoding would otherwise cancel
        // out.
        const QJsonValue stored = QJsonDocument::fromJson(Json::encode(entry)).object();
        // There is no "note" key, because the entry has no note at this point.
        const QJsonObject expected{{"id", kUuidText},
                                   {"addedAt", 700000000.5},
                                   {"count", 3},
                                   {"mode", "timed"},
                                   {"trigger", QJsonObject{{"after", QJsonObject{{"_0", 3600}}}}}};
        QCOMPARE(stored, QJsonValue(expected));
        QCOMPARE(Json::decode<Entry>(Json::encode(entry)), entry);

        // Swaps both optionals, so the second round trip covers a note that is present and the
        // "never" case.
        entry.note = QStringLiteral("lunch");
        entry.afterSeconds.reset();
        QCOMPARE(Json::decode<Entry>(Json::encode(entry)), entry);
    }

    void optionalIsAbsentWhenMissingOrNull_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::addColumn<std::optional<QString>>("note");

        QTest::newRow("missing") << validEntry() << std::optional<QString>();
        QTest::newRow("null") << withField("note", QJsonValue::Null) << std::optional<QString>();
        QTest::newRow("present") << withField("note", "lunch") << std::optional<QString>(QStringLiteral("lunch"));
    }
    void optionalIsAbsentWhenMissingOrNull()
    {
        QFETCH(QJsonObject, object);
        QFETCH(std::optional<QString>, note);

        // Goes through text, so that the optional is read as it would be from stored data.
        const Entry entry = Json::decode<Entry>(Json::serialize(object));
        QCOMPARE(entry.note, note);
        // Absent optionals are left out, not written as null.
        const QJsonObject written = Json::toJson(entry).toObject();
        QCOMPARE(written.contains("note"), note.has_value());
    }

    void optionalOfWrongTypeFails()
    {
        // Leniency ends at missing and null: a note holding a number is an error and is not
        // treated as absent.
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::decode<Entry>(Json::serialize(withField("note", 5))));
    }

    // The output is compared byte for byte, so each row must already be in the compact form the
    // serializer writes, without spaces between tokens.
    void fragmentsRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("string") << QByteArray("\"manual\"");
        QTest::newRow("integer") << QByteArray("3600");
        QTest::newRow("negative fraction") << QByteArray("-2.5");
        QTest::newRow("true") << QByteArray("true");
        QTest::newRow("null") << QByteArray("null");
        QTest::newRow("object") << QByteArray("{\"a\":[1,\"b\"]}");
        QTest::newRow("empty array") << QByteArray("[]");
        QTest::newRow("string opening with U+FEFF") << QByteArray("\"\\ufeffWork\"");
        QTest::newRow("key opening with U+FEFF") << QByteArray("{\"\\ufeffa\":\"\\ufeff\"}");
    }
    void fragmentsRoundTrip()
    {
        QFETCH(QByteArray, json);
        QCOMPARE(Json::serialize(Json::parse(json).raw()), json);
        // White space around the value is accepted and not kept.
        QCOMPARE(Json::serialize(Json::parse(" " + json + "\n").raw()), json);
        // A byte-order mark that opens the text is the document's, before a fragment as before an object.
        QCOMPARE(Json::serialize(Json::parse("\xEF\xBB\xBF" + json).raw()), json);
    }

    // Covers bare values and raw U+FEFF bytes inside strings. Where the mark is followed by "a",
    // the C++ literal is split in two, because a \x escape would otherwise swallow that hex digit.
    void decodesFragmentsAsValues()
    {
        QCOMPARE(Json::decode<QString>("\"manual\""), QStringLiteral("manual"));
        QCOMPARE(Json::decode<int>("3600"), 3600);
        QCOMPARE(Json::decode<bool>("true"), true);
        QVERIFY(Json::parse("null").isNull());
        QCOMPARE(Json::encode(QStringLiteral("manual")), QByteArray("\"manual\""));
        // As an earlier version wrote it, the mark unescaped.
        QCOMPARE(Json::decode<QString>("\"\xEF\xBB\xBF" "Work\""), QStringLiteral("\uFEFFWork"));
        QCOMPARE(Json::decode<QStringList>("[\"\xEF\xBB\xBF\"]"), QStringList{QStringLiteral("\uFEFF")});
        // An escaped backslash ends no string early nor late.
        QCOMPARE(Json::decode<QStringList>("[\"\\\\\",\"\xEF\xBB\xBF" "a\"]"), (QStringList{QStringLiteral("\\"), QStringLiteral("\uFEFFa")}));
    }

    // In rows that are not valid, `value` is only a filler: the slot below returns or catches
    // before it would matter.
    void integersAcceptIntegralNumbersOnly_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");

        QTest::newRow("integral double") << QByteArray("3.0") << true << qint64(3);
        QTest::newRow("exponent") << QByteArray("2e3") << true << qint64(2000);
        // Plain digits are read exactly. Through a double, this number would become 2^63 and fall
        // out of range.
        QTest::newRow("largest") << QByteArray("9223372036854775807") << true << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << true << std::numeric_limits<qint64>::min();
        QTest::newRow("just beyond") << QByteArray("9223372036854775808") << false << qint64(0);
        QTest::newRow("huge") << QByteArray("1e300") << false << qint64(0);
        QTest::newRow("tiny fraction") << QByteArray("1.0000001") << false << qint64(0);
        // No double holds this number, so the row passes only if plain digits never go through
        // one.
        QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << true << qint64(9007199254740993);
        // The largest magnitude still accepted in fraction or exponent form. Up to here, an
        // integer's double is not shared with a neighbouring integer.
        QTest::newRow("2^53 - 1 with a fraction") << QByteArray("9007199254740991.0") << true << qint64(9007199254740991);
        // Read through a double, these would be read as another integer.
        QTest::newRow("2^53 + 1 with a fraction") << QByteArray("9007199254740993.0") << false << qint64(0);
        // A double holds -2^53 exactly, yet it is refused: -2^53 - 1 rounds to the same double, so
        // the value alone no longer shows which integer was written.
        QTest::newRow("-2^53 with an exponent") << QByteArray("-9.007199254740992E15") << false << qint64(0);
        QTest::newRow("below the range") << QByteArray("-9223372036854775809") << false << qint64(0);
        // The parser takes a number from a point too.
        QTest::newRow("2^53 + 1 opening with a point") << QByteArray(".9007199254740993e16") << false << qint64(0);
        // -0.5 times 10 is -5, so the exponent must be applied before asking whether the number is
        // whole.
        QTest::newRow("opening with a point") << QByteArray("-.5e1") << true << qint64(-5);
        QTest::newRow("ending with a point") << QByteArray("1.") << true << qint64(1);
        QTest::newRow("fraction whose exponent makes it whole") << QByteArray("2.50e1") << true << qint64(25);
        // A fraction whose double is whole names no integer.
        QTest::newRow("2^52 and a half") << QByteArray("4503599627370496.5") << false << qint64(0);
        // The nearest double is exactly 1, so only the digits of the text reveal the fraction.
        QTest::newRow("just above 1") << QByteArray("1.00000000000000000001") << false << qint64(0);
        QTest::newRow("just below 1") << QByteArray("0.99999999999999999999") << false << qint64(0);
        // The exponent moves the point 20 places to the left, giving 0.99999999999999999999. The
        // digits are all whole here, and the fraction shows only once the exponent is counted.
        QTest::newRow("just below 1 by its exponent") << QByteArray("99999999999999999999e-20") << false << qint64(0);
    }
    void integersAcceptIntegralNumbersOnly()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(qint64, value);

        if (valid) {
            QCOMPARE(Json::decode<qint64>(json), value);
            return;
        }
        try {
            Json::decode<qint64>(json);
            QFAIL("decoded");
        } catch (const DecodingError& error) {
            // A number that names no qint64 is still a number, so the kind is dataCorrupted and
            // not typeMismatch.
            QCOMPARE(error.kind(), DecodingError::Kind::dataCorrupted);
        }
    }

    // Which number came through a double is known wherever it stands, and it still reads as one.
    void roundedIntegersAreKnownWhereTheyStand()
    {
        // The same digits appear plain, with a fraction and with an exponent. The second key holds
        // an escaped quote and a bracket, which must not be taken for the end of a string or the
        // start of an array when numbers are matched to their places.
        const JsonObject object =
            Json::parse("{\"a\": [9007199254740993, 9007199254740993.0], \"b\\\"[\": {\"c\": 9007199254740993e0}}")
                .toObject();
        const JsonArray array = object.required(QStringLiteral("a")).toArray();
        QCOMPARE(array.at(0).toInteger(), qint64(9007199254740993));
        QVERIFY_THROWS_EXCEPTION(DecodingError, array.at(1).toInteger());
        // Rounding bars the value only as an integer; as a double it is the nearest one, 2^53.
        QCOMPARE(array.at(1).toDouble(), 9007199254740992.0);
        try {
            object.required(QStringLiteral("b\"[")).toObject().decode<qint64>(QStringLiteral("c"));
            QFAIL("decoded");
        } catch (const DecodingError& error) {
            // The path carries the key as decoded, with a bare quote, not as escaped in the text.
            QCOMPARE(error.codingPath(), (QStringList{QStringLiteral("b\"["), QStringLiteral("c")}));
        }
        // Plain and fraction forms may be mixed: 2.0 is small enough to be certain, and the last
        // number is read exactly from its digits.
        QCOMPARE(Json::decode<QList<qint64>>("[1, 2.0, 9007199254740993]"), (QList<qint64>{1, 2, 9007199254740993}));
    }

    // Neither a number the scan of the text could miss nor a key Qt's lookup misses hides a
    // rounded number elsewhere in the text.
    void roundedIntegersAreKnownBesideAnyNumberAndKey_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<bool>>("rounded");
        using R = QList<bool>;
        // .1e17 is 10^16, above 2^53, so it counts as rounded as well, although a double holds it
        // exactly.
        QTest::newRow("beside a number opening with a point") << QByteArray("{\"a\": 9007199254740993.0, \"b\": .1e17}") << R{true, true};
        QTest::newRow("beside a whole number opening with a point") << QByteArray("[9007199254740993.0, -.5e1, 3]") << R{true, false, false};
        // Qt 6.4's lookup never finds a key of 17 or more characters holding U+00C3.
        QTest::newRow("under a key Qt cannot look up")
            << QByteArray("{\"S\xC3\x83O PAULO aaaaaaa\": 9007199254740993.0, \"b\": 1}") << R{true, false};
        // The key has exactly 17 characters, its two escaped bytes being the UTF-8 form of U+00C3.
        // The number sits one level deeper here, so the mark must survive an array below such a
        // key.
        QTest::newRow("a fraction under such a key")
            << QByteArray("{\"S\xC3\x83O PAULO aaaaaaa\": [1.00000000000000000001, 1]}") << R{true, false};
    }
    void roundedIntegersAreKnownBesideAnyNumberAndKey()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<bool>, rounded);
        const QList<JsonValue> numbers = leaves(Json::parse(json));
        // Must come before the loop: QCOMPARE leaves the slot on a mismatch, which keeps the index
        // within both lists.
        QCOMPARE(numbers.size(), rounded.size());
        for (qsizetype index = 0; index < numbers.size(); ++index) {
            QCOMPARE(numbers.at(index).isRoundedNumber(), rounded.at(index));
            // The two answers are exact opposites in these rows because every number not marked as
            // rounded is a whole number.
            QCOMPARE(Json::exactInteger(numbers.at(index)).has_value(), !rounded.at(index));
        }
    }

    void nonFiniteNumbersAreRejected()
    {
        // JSON text has no way to write infinity, so the value is built directly, with a made-up
        // path.
        const JsonValue infinite{QJsonValue(std::numeric_limits<double>::infinity()), {"addedAt"}};
        QVERIFY_THROWS_EXCEPTION(DecodingError, infinite.toDate());
        QVERIFY_THROWS_EXCEPTION(DecodingError, infinite.toDouble());
        QVERIFY_THROWS_EXCEPTION(DecodingError, infinite.toInteger());
        // A finite double, but far above the largest float of about 3.4e38, so narrowing it would
        // give infinity.
        QVERIFY_THROWS_EXCEPTION(DecodingError, Json::decode<float>("1e300"));
    }

    void checkedEncodingRejectsNonFiniteNumbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QStringList>("path");

        const double infinity = std::numeric_limits<double>::infinity();
        QTest::newRow("NaN fragment") << QJsonValue(std::numeric_limits<double>::quiet_NaN()) << QStringList();
        QTest::newRow("infinite enum payload")
            << QJsonValue(QJsonObject{{"custom", QJsonObject{{"_0", infinity}}}}) << QStringList{"custom", "_0"};
        // Array positions count from 0, so the object after the 1 is "Index 1". The path goes on
        // to the number itself and does not stop at its container.
        QTest::newRow("array element") << QJsonValue(QJsonArray{1, QJsonObject{{"volume", -infinity}}})
                                       << QStringList{"Index 1", "volume"};
    }
    void checkedEncodingRejectsNonFiniteNumbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QStringList, path);

        // The plain form would store null, which reads back as something else or not at all.
        QVERIFY(Json::serialize(value).contains("null"));
        // The checked form must throw rather than return text; if it does return, the failure
        // message shows what was written.
        try {
            const QByteArray written = Json::serializeChecked(value);
            QFAIL(written.constData());
        } catch (const EncodingError& error) {
            QCOMPARE(error.codingPath(), path);
        }
    }

    void checkedEncodingWritesFiniteValuesAsThePlainForm()
    {
        const QJsonObject object = validEntry();
        // For finite values the check changes nothing in the bytes, so either form can write data
        // the other also writes.
        QCOMPARE(Json::serializeChecked(object), Json::serialize(object));
        QCOMPARE(Json::encodeChecked(-2.5), QByteArray("-2.5"));
    }

    void uuidIsWrittenUpperCaseAndReadInEitherCase()
    {
        const QUuid uuid = QUuid::fromString(kUuidText);
        // QUuid's own text is lower case and in braces, so both have to be changed on writing.
        QCOMPARE(Json::uuidString(uuid), kUuidText);
        QCOMPARE(Json::encode(uuid), "\"" + kUuidText.toUtf8() + "\"");
        // This entry point returns an optional, while decoding the same text as JSON yields the
        // value directly.
        QCOMPARE(Json::parseUuid(kUuidText.toLower()), std::optional<QUuid>(uuid));
        QCOMPARE(Json::decode<QUuid>("\"" + kUuidText.toLower().toUtf8() + "\""), uuid);
    }

    // The text has just enough digits to read back as the same float. Widened to double first,
    // 0.4f would be written as 0.4000000059604645.
    void floatIsWrittenInItsShortestForm_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("0.4") << 0.4f << QByteArray("0.4");
        QTest::newRow("0.1") << 0.1f << QByteArray("0.1");
        QTest::newRow("0.75") << 0.75f << QByteArray("0.75");
        QTest::newRow("1") << 1.0f << QByteArray("1");
        // The short text is slightly above the true maximum, 3.40282347e+38. Reading it must round
        // to the nearest float, as a plain comparison with the maximum would refuse it.
        QTest::newRow("largest") << std::numeric_limits<float>::max() << QByteArray("3.4028235e+38");
        QTest::newRow("lowest") << std::numeric_limits<float>::lowest() << QByteArray("-3.4028235e+38");
        // Its text read as a double and narrowed lands on the float next to it.
        QTest::newRow("7.038531e-26") << 7.038531e-26f << QByteArray("7.038531e-26");
        // The value is about 1.4e-45, yet one digit is enough, because no other float lies nearer
        // to 1e-45.
        QTest::newRow("smallest subnormal") << std::numeric_limits<float>::denorm_min() << QByteArray("1e-45");
    }
    void floatIsWrittenInItsShortestForm()
    {
        QFETCH(float, value);
        QFETCH(QByteArray, text);
        QCOMPARE(Json::encode(value), text);
        // Reading the expected text back guards against a form so short that it names a
        // neighbouring float.
        QCOMPARE(Json::decode<float>(text), value);
    }
};

QUELVAR_TEST(JsonTest);
#include "JsonTest.moc"
