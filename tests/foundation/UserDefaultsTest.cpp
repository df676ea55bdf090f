/*
 * Exercises a typed settings store that lives in a JSON file: values are set, written by a flush,
 * by the event loop or when the store goes, and then read back through a new store or from the
 * bytes on disk. The helpers at the top read through the typed getters, build JSON, find copies
 * set aside and pick out logged errors. Slots that need a store make their own, except the one for
 * the standard domain, which uses the shared store. Where loading is under test, log capture
 * starts before the store is reopened, because loading is when damage is reported.
 */
#include "foundation/AtomicFileWriter.h"
#include "foundation/UserDefaults.h"
#include "foundation/UserDefaultsFileFormat.h"
#include "support/EventLoop.h"
#include "support/FullDisk.h"
#include "support/LogCapture.h"
#include "support/TemporaryUserDefaults.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/stat.h>

using namespace quelvar;
using test::readFile;
using test::writeFile;
using Type = UserDefaults::Type;
using Value = UserDefaults::Value;

namespace {

// Carries an optional from a typed getter over to an optional Value: a present value goes through
// `make`, an absent one stays absent. This lets one comparison serve every type in the tests.
template <class T, class Make>
std::optional<Value> wrap(const std::optional<T>& read, Make make)
{
    return read ? std::optional<Value>(make(*read)) : std::nullopt;
}

// Reads `key` through the typed getter for `type`, as a Value of that type.
std::optional<Value> readAs(const UserDefaults& defaults, Type type, const QString& key)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a Type is added.
    switch (type) {
    case Type::boolean:
        return wrap(defaults.boolValue(key), Value::fromBool);
    case Type::integer:
        return wrap(defaults.integer(key), Value::fromInteger);
    case Type::floatingPoint:
        return wrap(defaults.floatValue(key), Value::fromFloat);
    case Type::doublePrecision:
        return wrap(defaults.doubleValue(key), Value::fromDouble);
    case Type::string:
        return wrap(defaults.string(key), Value::fromString);
    case Type::stringArray:
        return wrap(defaults.stringArray(key), Value::fromStringArray);
    case Type::data:
        return wrap(defaults.data(key), Value::fromData);
    case Type::date:
        return wrap(defaults.date(key), Value::fromDate);
    case Type::array:
        return wrap(defaults.array(key), Value::fromArray);
    case Type::dictionary:
        return wrap(defaults.dictionary(key), Value::fromDictionary);
    }
    // Reached only by a value that matches no enumerator above; it reads as absent.
    return std::nullopt;
}

// JSON text written with single quotes, which reads better in a C++ string; moc's tokenizer also
// stumbles over raw string literals with an odd number of quotes.
QByteArray json(const char* singleQuoted)
{
    // Every apostrophe is replaced, also inside text, so JSON built here cannot contain one. {'a':
    // 1} becomes {"a": 1}. The input ends at its first zero byte, as it is a plain C string.
    return QByteArray(singleQuoted).replace('\'', '"');
}

// Finds the copies of a damaged file by name: for settings.json the filter is
// settings.json.corrupt-*. The result holds bare file names, so callers join them with the folder
// before reading.
QStringList corruptCopies(const QString& filePath)
{
    const QFileInfo info(filePath);
    return info.dir().entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files);
}

// What stands at `path` itself (a link is not followed): a file, a folder, a pipe, a link.
mode_t fileType(const QString& path)
{
    // The mask drops the permission bits and leaves the kind of file. When lstat fails the result
    // is 0, which equals none of the file kinds, so a path that has vanished does not compare
    // equal to one that was there.
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & S_IFMT : 0;
}

// Both category and level must match, so information lines and errors of other categories do not
// upset the counts the tests make. The order of the records is kept, which lets callers compare
// whole lists.
QStringList errorLines(const test::LogCapture& capture)
{
    QStringList lines;
    for (const LogRecord& record : capture.records()) {
        if (record.category == QLatin1String("UserDefaults") && record.level == LogLevel::error)
            lines.append(record.text);
    }
    return lines;
}

} // namespace

// Each slot with a _data partner runs once per row, and its local stores, folders and captures are
// built anew for every run. No row can see what another one stored.
class UserDefaultsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows sit at the edges of each type, where a trip through JSON text is likeliest to
    // change the value or its type.
    void keepsTypeAndValueAcrossReload_data()
    {
        QTest::addColumn<Value>("value");
        // 2^53 + 1 is 9007199254740993, the first positive integer a double cannot hold; it would
        // round to 9007199254740992. An integer that passes through a double on its way to or from
        // the file fails these rows.
        const qint64 beyondDouble = (qint64(1) << 53) + 1;
        QTest::newRow("bool") << Value::fromBool(false);
        QTest::newRow("integer") << Value::fromInteger(-42);
        QTest::newRow("integer beyond 2^53") << Value::fromInteger(beyondDouble);
        QTest::newRow("integer below -2^53") << Value::fromInteger(-beyondDouble);
        QTest::newRow("integer max") << Value::fromInteger(std::numeric_limits<qint64>::max());
        QTest::newRow("integer min") << Value::fromInteger(std::numeric_limits<qint64>::min());
        QTest::newRow("float") << Value::fromFloat(0.4f);
        QTest::newRow("float max") << Value::fromFloat(std::numeric_limits<float>::max());
        // The smallest positive float, about 1.4e-45. Printing too few digits or flushing tiny
        // numbers to zero would lose it.
        QTest::newRow("float subnormal") << Value::fromFloat(std::numeric_limits<float>::denorm_min());
        // JSON has no number for infinity, so the infinite rows pass only if the file carries them
        // in some other form.
        QTest::newRow("float infinity") << Value::fromFloat(-std::numeric_limits<float>::infinity());
        QTest::newRow("double") << Value::fromDouble(0.1);
        // Without a fraction this may look like an integer in the file. Only the stored type keeps
        // it a double.
        QTest::newRow("double integral") << Value::fromDouble(3.0);
        // There is no row for NaN, because NaN is unequal to itself and the comparisons would
        // fail; writesTaggedJson checks it with isnan.
        QTest::newRow("double infinity") << Value::fromDouble(std::numeric_limits<double>::infinity());
        QTest::newRow("string") << Value::fromString(QStringLiteral("Čaj \"5\" 🍵"));
        QTest::newRow("empty string") << Value::fromString(QString());
        // A text decoder can take U+FEFF at the start for a byte-order mark and drop it. Here it
        // belongs to the value and has to survive, as it does in the nested texts and the nested
        // key further down.
        QTest::newRow("string opening with U+FEFF") << Value::fromString(QStringLiteral("\uFEFFWork"));
        // A case of double rounding: the decimal text is rounded to a double first and then to a
        // float, and the second step can land on the neighbour of the float that was written. It
        // survives only if the float is recovered without that detour or corrected afterwards.
        QTest::newRow("float its double narrows wrongly") << Value::fromFloat(7.038531e-26f);
        QTest::newRow("string array") << Value::fromStringArray({QStringLiteral("a"), QString(), QStringLiteral("ž")});
        // The length is passed because the first byte is zero; taken as a C string the data would
        // be empty. Three raw bytes and the four letters make 7.
        QTest::newRow("data") << Value::fromData(QByteArray("\x00\xff\x80text", 7));
        QTest::newRow("empty data") << Value::fromData(QByteArray());
        // The fraction .125 is an exact binary fraction, so the expected date has no rounding of
        // its own.
        QTest::newRow("date") << Value::fromDate(Date(765432109.125));
        QTest::newRow("distant future") << Value::fromDate(Date::distantFuture());
        // Puts dates, bytes, large integers and floats inside arrays and dictionaries, so the type
        // has to be kept at every depth and not just for the entry itself.
        QTest::newRow("nested") << Value::fromArray({
            Value::fromDate(Date(1.5)),
            Value::fromDictionary({{QStringLiteral("bytes"), Value::fromData("\x01\x02")},
                {QStringLiteral("list"), Value::fromArray({Value::fromInteger(beyondDouble), Value::fromFloat(0.1f)})}}),
            Value::fromStringArray({QStringLiteral("x"), QStringLiteral("\uFEFF")}),
            Value::fromDictionary({{QStringLiteral("\uFEFFkey"), Value::fromBool(true)}}),
        });
        QTest::newRow("empty dictionary") << Value::fromDictionary({});
    }

    void keepsTypeAndValueAcrossReload()
    {
        QFETCH(Value, value);
        test::TemporaryUserDefaults defaults;
        test::LogCapture capture;
        defaults->setValue(QStringLiteral("key"), value);
        // Nothing is flushed by hand, so the value reaches the file only if the pending change is
        // written when the old store goes.
        UserDefaults& reopened = defaults.reopen();
        QCOMPARE(reopened.value(QStringLiteral("key")), value);
        // Checks the typed getter as well as value(), since a stored value could load correctly
        // and still be refused by the getter for its own type.
        QCOMPARE(readAs(reopened, value.type(), QStringLiteral("key")), value);
        QCOMPARE(errorLines(capture), QStringList());
    }

    // Pairs a stored value with a getter of another type where a lenient reader would be tempted
    // to convert: text that looks like a number, 1 for true, a date that is a number underneath.
    void readsOtherTypesAsAbsent_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::addColumn<Type>("readAs");
        QTest::newRow("number as text, read as integer") << Value::fromString(QStringLiteral("5")) << Type::integer;
        QTest::newRow("number as text, read as double") << Value::fromString(QStringLiteral("0.5")) << Type::doublePrecision;
        QTest::newRow("text true, read as bool") << Value::fromString(QStringLiteral("true")) << Type::boolean;
        QTest::newRow("integer 1 as bool") << Value::fromInteger(1) << Type::boolean;
        QTest::newRow("bool as integer") << Value::fromBool(true) << Type::integer;
        QTest::newRow("bool as double") << Value::fromBool(true) << Type::doublePrecision;
        QTest::newRow("integer as string") << Value::fromInteger(5) << Type::string;
        // Dates and doubles are both plain numbers in the file, so only the stored type tells them
        // apart. This row and the next check that in both directions.
        QTest::newRow("double as date") << Value::fromDouble(100.0) << Type::date;
        QTest::newRow("date as double") << Value::fromDate(Date(100.0)) << Type::doublePrecision;
        // The text is valid Base64, the form data takes in the file, so a getter that decoded any
        // string would return bytes here.
        QTest::newRow("string as data") << Value::fromString(QStringLiteral("AAEC")) << Type::data;
        QTest::newRow("data as string") << Value::fromData("abc") << Type::string;
        QTest::newRow("string as string array") << Value::fromString(QStringLiteral("a")) << Type::stringArray;
        // One element that is no string makes the whole array absent. Returning just the strings
        // would silently shorten the list.
        QTest::newRow("mixed array as string array") << Value::fromArray({Value::fromString(QStringLiteral("a")), Value::fromInteger(1)})
                                                     << Type::stringArray;
        QTest::newRow("dictionary as array") << Value::fromDictionary({{QStringLiteral("a"), Value()}}) << Type::array;
        QTest::newRow("array as dictionary") << Value::fromArray({}) << Type::dictionary;
    }

    void readsOtherTypesAsAbsent()
    {
        QFETCH(Value, stored);
        QFETCH(Type, readAs);
        UserDefaults defaults;
        defaults.setValue(QStringLiteral("key"), stored);
        // The leading :: is needed because the fetched column is also called readAs and hides the
        // function of that name.
        QCOMPARE(::readAs(defaults, readAs, QStringLiteral("key")), std::nullopt);
        QCOMPARE(::readAs(defaults, readAs, QStringLiteral("missing")), std::nullopt);
    }

    // The first four rows need a conversion the store refuses and expect a log line. The last two
    // read without loss and expect none.
    void logsAValueOfTheWrongTypeOncePerKey_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::addColumn<Type>("readAs");
        QTest::addColumn<QString>("found"); // empty when the read is not logged
        QTest::addColumn<QString>("expected");
        QTest::newRow("number as text, read as integer") << Value::fromString(QStringLiteral("20")) << Type::integer
                                                         << QStringLiteral("string") << QStringLiteral("integer");
        QTest::newRow("volume as text, read as float") << Value::fromString(QStringLiteral("1.0")) << Type::floatingPoint
                                                       << QStringLiteral("string") << QStringLiteral("float");
        QTest::newRow("fraction, read as integer") << Value::fromDouble(2.5) << Type::integer << QStringLiteral("double")
                                                   << QStringLiteral("integer");
        QTest::newRow("integer, read as bool") << Value::fromInteger(1) << Type::boolean << QStringLiteral("integer")
                                               << QStringLiteral("bool");
        QTest::newRow("same type") << Value::fromInteger(20) << Type::integer << QString() << QString();
        QTest::newRow("lossless conversion") << Value::fromInteger(20) << Type::doublePrecision << QString() << QString();
    }

    void logsAValueOfTheWrongTypeOncePerKey()
    {
        QFETCH(Value, stored);
        QFETCH(Type, readAs);
        QFETCH(QString, found);
        QFETCH(QString, expected);
        int writes = 0;
        // Counts the writes and then hands over to the ordinary writer, so the file really exists
        // and can be read again at the end.
        test::TemporaryUserDefaults defaults([&writes](const QString& path, const QByteArray& contents, QString& error) {
            ++writes;
            return UserDefaults::writeFileAtomically(path, contents, error);
        });
        const QStringList keys{QStringLiteral("batteryLimitPercent"), QStringLiteral("lidCloseSoundVolume")};
        for (const QString& key : keys)
            defaults->setValue(key, stored);
        // Both settings go out in this one write, which is the only one the slot allows. The
        // capture starts after it, so the lines counted below can come only from reading.
        defaults->flush();
        test::LogCapture capture;

        // Three rounds over two keys make six reads. For a wrong type two lines are expected, one
        // per key, in the order of the first round.
        for (int round = 0; round < 3; ++round) {
            for (const QString& key : keys)
                ::readAs(defaults.defaults(), readAs, key);
        }
        ::readAs(defaults.defaults(), readAs, QStringLiteral("missing"));

        // The expected lines leave out the key that was never set: a missing value is ordinary and
        // gives no line.
        QStringList lines;
        for (const QString& key : keys) {
            if (!found.isEmpty())
                lines.append(QStringLiteral("Setting %1 is stored as %2, which does not read as %3; using the default and keeping the stored value")
                                 .arg(key, found, expected));
        }
        QCOMPARE(errorLines(capture), lines);
        // Left as it was: neither converted nor removed nor written again.
        test::drainPostedEvents();
        // If a read had queued a converted value or a removal, it would have been written by now
        // and the count would be 2.
        defaults->flush();
        QCOMPARE(writes, 1);
        QCOMPARE(defaults.reopen().value(keys.first()), stored);
    }

    // Draws the line between conversions that are allowed and those that read as absent. An
    // integer result has to be exact; a float may round the double it comes from, but not leave
    // the range.
    void convertsWithoutLosingInformation_data()
    {
        QTest::addColumn<Value>("stored");
        QTest::addColumn<Type>("readAs");
        QTest::addColumn<std::optional<Value>>("expected");
        const auto none = std::optional<Value>();
        QTest::newRow("integer as double") << Value::fromInteger(-3) << Type::doublePrecision << std::optional(Value::fromDouble(-3.0));
        QTest::newRow("integer as float") << Value::fromInteger(7) << Type::floatingPoint << std::optional(Value::fromFloat(7.0f));
        QTest::newRow("integral double as integer") << Value::fromDouble(-2.0) << Type::integer << std::optional(Value::fromInteger(-2));
        QTest::newRow("integral float as integer") << Value::fromFloat(4.0f) << Type::integer << std::optional(Value::fromInteger(4));
        // 2^62 is a power of two, so the double holds it exactly, and it still fits a signed
        // 64-bit integer.
        QTest::newRow("2^62 as integer") << Value::fromDouble(4611686018427387904.0) << Type::integer
                                         << std::optional(Value::fromInteger(qint64(1) << 62));
        QTest::newRow("fraction as integer") << Value::fromDouble(2.5) << Type::integer << none;
        // One past the largest integer, 2^63 - 1. The range has to be checked before the cast, as
        // casting a double that does not fit is undefined in C++.
        QTest::newRow("2^63 as integer") << Value::fromDouble(9223372036854775808.0) << Type::integer << none;
        QTest::newRow("infinity as integer") << Value::fromFloat(std::numeric_limits<float>::infinity()) << Type::integer << none;
        // Widening is exact but does not give 0.4: the float is about 0.4000000060. The expected
        // value is therefore made from the float and not from the decimal.
        QTest::newRow("float as double") << Value::fromFloat(0.4f) << Type::doublePrecision
                                         << std::optional(Value::fromDouble(static_cast<double>(0.4f)));
        // 0.4 as a double is rounded to the nearest float and accepted. The next row, 1e300, lies
        // beyond the largest float of about 3.4e38 and is refused.
        QTest::newRow("double as float") << Value::fromDouble(0.4) << Type::floatingPoint << std::optional(Value::fromFloat(0.4f));
        QTest::newRow("huge double as float") << Value::fromDouble(1e300) << Type::floatingPoint << none;
        QTest::newRow("string array as array") << Value::fromStringArray({QStringLiteral("a")}) << Type::array
                                               << std::optional(Value::fromArray({Value::fromString(QStringLiteral("a"))}));
        QTest::newRow("array of strings as string array") << Value::fromArray({Value::fromString(QStringLiteral("a"))})
                                                          << Type::stringArray
                                                          << std::optional(Value::fromStringArray({QStringLiteral("a")}));
    }

    void convertsWithoutLosingInformation()
    {
        QFETCH(Value, stored);
        QFETCH(Type, readAs);
        QFETCH(std::optional<Value>, expected);
        UserDefaults defaults;
        defaults.setValue(QStringLiteral("key"), stored);
        QCOMPARE(::readAs(defaults, readAs, QStringLiteral("key")), expected);
    }

    // Covers integers that stand in the file as JSON numbers. Those that can be recovered exactly
    // must be, and those that may have been rounded must be refused and not read as a neighbour.
    void readsIntegersWrittenAsNumbersExactly_data()
    {
        QTest::addColumn<QByteArray>("number");
        QTest::addColumn<std::optional<qint64>>("expected");
        constexpr qint64 largest = std::numeric_limits<qint64>::max();
        QTest::newRow("largest") << QByteArray("9223372036854775807") << std::optional(largest);
        // Doubles just below 2^63 are 1024 apart, so this number lies halfway between two of them.
        // It can be read exactly only from its digits.
        QTest::newRow("2^63 - 512") << QByteArray("9223372036854775296") << std::optional(largest - 511);
        QTest::newRow("smallest") << QByteArray("-9223372036854775808") << std::optional(std::numeric_limits<qint64>::min());
        QTest::newRow("integral with exponent") << QByteArray("2e3") << std::optional(qint64(2000));
        QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << std::optional(qint64(9007199254740993));
        // Accepted in spite of the fraction part: up to 2^53 - 1 each integer has a double that no
        // other integer rounds to.
        QTest::newRow("2^53 - 1 with a fraction") << QByteArray("9007199254740991.0") << std::optional(qint64(9007199254740991));
        QTest::newRow("2^63") << QByteArray("9223372036854775808") << std::optional<qint64>();
        QTest::newRow("fraction") << QByteArray("1.5") << std::optional<qint64>();
        // Read through a double, these would be read as another integer.
        QTest::newRow("2^53 + 1 with a fraction") << QByteArray("9007199254740993.0") << std::optional<qint64>();
        // The value is exactly 2^53 and is refused all the same, because 2^53 + 1 rounds to that
        // double too and the two can no longer be told apart.
        QTest::newRow("2^53 with an exponent") << QByteArray("9.007199254740992e15") << std::optional<qint64>();
        QTest::newRow("below the range") << QByteArray("-9223372036854775809") << std::optional<qint64>();
        QTest::newRow("largest with a fraction") << QByteArray("9223372036854775807.0") << std::optional<qint64>();
        // Again 2^53 + 1, as 0.9007199254740993 times 10^16. Looking only at the digits before the
        // point would miss how large it is.
        QTest::newRow("2^53 + 1 opening with a point") << QByteArray(".9007199254740993e16") << std::optional<qint64>();
        // A fraction whose double is whole.
        QTest::newRow("2^52 and a half") << QByteArray("4503599627370496.5") << std::optional<qint64>();
        // The excess of 1e-20 is far below the spacing of doubles at 1, about 2.2e-16, so the
        // double is exactly 1 and a test for wholeness on it would pass.
        QTest::newRow("just above 1") << QByteArray("1.00000000000000000001") << std::optional<qint64>();
    }

    // Alone, inside an array and in a file cut short after it.
    void readsIntegersWrittenAsNumbersExactly()
    {
        QFETCH(QByteArray, number);
        QFETCH(std::optional<qint64>, expected);
        const QByteArray entry = json("{'type': 'integer', 'value': ") + number + "}";
        // A default Value stands for "not there", which is also what the lookup below returns for
        // a missing key. One comparison thus serves both outcomes.
        const Value value = expected ? Value::fromInteger(*expected) : Value();
        // The third file breaks off inside the next key, so it does not parse as a whole and the
        // entry has to be rescued from the text. Both ways of reading must judge the number alike.
        const QList<std::pair<QByteArray, Value>> files{
            {json("{'version': 1, 'values': {'n': ") + entry + "}}", value},
            {json("{'version': 1, 'values': {'n': {'type': 'array', 'value': [") + entry + "]}}}",
             expected ? Value::fromArray({value}) : Value()},
            {json("{'version': 1, 'values': {'n': ") + entry + json(", 'cut"), value},
        };
        for (const auto& [file, stored] : files) {
            const UserDefaultsFileFormat::ParsedFile parsed = UserDefaultsFileFormat::parse(file);
            QCOMPARE(parsed.values.value(QStringLiteral("n")), stored);
            // A refused number counts once in each file. Inside the array it takes the array with
            // it, and that is still one malformed entry.
            QCOMPARE(parsed.malformedEntries.size(), expected ? 0 : 1);
        }
    }

    // Qt 6.4's lookup never finds a key of 17 or more characters holding U+00C3 (the first byte of
    // UTF-8 read twice, a common damage): such a key is read like any other wherever it stands,
    // with what it holds, and kept through a rewrite.
    void readsKeysQtCannotLookUp_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<Value>("value");
        // Exactly 17 characters, the shortest length affected: the bytes C3 83 are one character
        // in UTF-8, so the 18 bytes decode to 17.
        const QByteArray damagedKey("S\xC3\x83O PAULO aaaaaaa");
        const Value inDictionary = Value::fromDictionary({{QString::fromUtf8(damagedKey), Value::fromInteger(7)}});
        QTest::newRow("an entry") << json("{'version': 1, 'values': {'") + damagedKey + json("': {'type': 'bool', 'value': true}}}")
                                  << QString::fromUtf8(damagedKey) << Value::fromBool(true);
        QTest::newRow("in a dictionary")
            << json("{'version': 1, 'values': {'d': {'type': 'dictionary', 'value': {'") + damagedKey
                   + json("': {'type': 'integer', 'value': 7}}}}}")
            << QStringLiteral("d") << inDictionary;
        QTest::newRow("in a dictionary of a cut file")
            << json("{'values': {'d': {'type': 'dictionary', 'value': {'") + damagedKey
                   + json("': {'type': 'integer', 'value': 7}}}, 'e': {")
            << QStringLiteral("d") << inDictionary;
    }
    void readsKeysQtCannotLookUp()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QFETCH(Value, value);
        test::TemporaryUserDefaults defaults;
        // Nothing has been set in the store so far, so it has no pending change that could
        // overwrite these bytes when it is reopened.
        writeFile(defaults.filePath(), bytes);

        QCOMPARE(defaults.reopen().value(key), value);
        // Setting an unrelated key makes the store write the whole file again. The second reading
        // then shows that the long key was carried through the rewrite.
        defaults->setBool(QStringLiteral("other"), true);
        defaults->flush();
        QCOMPARE(defaults.reopen().value(key), value);
    }

    // A number read through a double under such a key is no integer either.
    void refusesRoundedIntegersUnderKeysQtCannotLookUp()
    {
        const UserDefaultsFileFormat::ParsedFile parsed = UserDefaultsFileFormat::parse(
            json("{'version': 1, 'values': {'d': {'type': 'dictionary', 'value': {'S\xC3\x83O PAULO aaaaaaa': "
                 "{'type': 'integer', 'value': 9007199254740993.0}}}, 'n': {'type': 'integer', 'value': 3}}}"));
        // The refused integer takes the dictionary around it along, while the entry beside it
        // stays. Had the check missed the nested number, "d" would be listed here as well.
        QCOMPARE(parsed.values.keys(), QStringList{QStringLiteral("n")});
        QCOMPARE(parsed.malformedEntries.size(), 1);
    }

    // Fixes the form of the file itself. The reload tests would still pass if writer and reader
    // changed together, but files already written would no longer be read.
    void writesTaggedJson()
    {
        test::TemporaryUserDefaults defaults;
        defaults->setBool(QStringLiteral("flag"), true);
        // Expected in the file as 0.4, the short decimal that names this float, not as the longer
        // digits of its double, 0.4000000059604645.
        defaults->setFloat(QStringLiteral("volume"), 0.4f);
        // Expected as text, since a reader that takes JSON numbers as doubles would turn it into
        // 9007199254740992. The small integer below stays a number.
        defaults->setInteger(QStringLiteral("big"), (qint64(1) << 53) + 1);
        defaults->setInteger(QStringLiteral("small"), 5);
        defaults->setData(QStringLiteral("bytes"), QByteArray("\x01\x02\x03"));
        defaults->setArray(QStringLiteral("list"), {Value::fromDate(Date(12.5))});
        // JSON has no number for NaN either, so it is expected as the text "nan".
        defaults->setDouble(QStringLiteral("unknown"), std::nan(""));
        defaults->flush();

        const QJsonObject expected = QJsonDocument::fromJson(R"({"version": 1, "values": {
            "flag": {"type": "bool", "value": true},
            "volume": {"type": "float", "value": 0.4},
            "big": {"type": "integer", "value": "9007199254740993"},
            "small": {"type": "integer", "value": 5},
            "bytes": {"type": "data", "value": "AQID"},
            "list": {"type": "array", "value": [{"type": "date", "value": 12.5}]},
            "unknown": {"type": "double", "value": "nan"}}})")
                                         .object();
        // Both sides are compared as parsed objects, so indentation and the order of the keys do
        // not matter here.
        QCOMPARE(QJsonDocument::fromJson(readFile(defaults.filePath())).object(), expected);
        QVERIFY(std::isnan(*defaults.reopen().doubleValue(QStringLiteral("unknown"))));
    }

    void removesAndSignalsChanges()
    {
        test::TemporaryUserDefaults defaults;
        // The spy has to exist before the first change, as the count below includes the two
        // settings made right after it.
        QSignalSpy changes(&defaults.defaults(), &UserDefaults::valueChanged);
        defaults->setString(QStringLiteral("name"), QStringLiteral("x"));
        defaults->setString(QStringLiteral("other"), QStringLiteral("y"));
        defaults->remove(QStringLiteral("name"));
        defaults->remove(QStringLiteral("name"));
        // Four calls give three signals: two settings and one removal. Removing a key that is
        // already gone changes nothing and stays silent.
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes.at(2).at(0).toString(), QStringLiteral("name"));
        QCOMPARE(defaults->string(QStringLiteral("name")), std::nullopt);
        QCOMPARE(defaults.reopen().keys(), QStringList{QStringLiteral("other")});
    }

    // None of these files holds a whole entry that could be kept, so the store starts empty. Files
    // with something to rescue have slots of their own further down.
    void keepsACorruptFileAsideAndStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("truncated") << QByteArray(R"({"version":1,"values":{"flag":{"type":"bool","value":tr)");
        // The file exists but has no bytes. That counts as damage and not as a first start without
        // settings, so it is logged and set aside too.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not json") << QByteArray("\xff\xfe garbage");
        QTest::newRow("array root") << QByteArray(R"([{"version":1,"values":{}}])");
        QTest::newRow("values not an object") << QByteArray(R"({"version":1,"values":[]})");
        // Valid JSON of a version the store does not read. It is treated like a damaged file, so
        // its content stays available in the copy.
        QTest::newRow("unknown version") << QByteArray(R"({"version":2,"values":{}})");
    }

    void keepsACorruptFileAsideAndStartsEmpty()
    {
        QFETCH(QByteArray, bytes);
        test::TemporaryUserDefaults defaults;
        writeFile(defaults.filePath(), bytes);
        test::LogCapture capture;

        UserDefaults& reopened = defaults.reopen();
        QCOMPARE(reopened.keys(), QStringList());
        QVERIFY(errorLines(capture).first().startsWith(QStringLiteral("Settings file ") + defaults.filePath() + QStringLiteral(" is corrupt")));
        const QStringList copies = corruptCopies(defaults.filePath());
        QCOMPARE(copies.size(), 1);
        // The copy must match byte for byte, as it is all that is left of the old content once new
        // settings are written.
        QCOMPARE(readFile(QDir(defaults.folder()).filePath(copies.first())), bytes);

        reopened.setBool(QStringLiteral("flag"), true);
        // Starts counting afresh: after one change the file is whole again, so the next start must
        // log no error and make no second copy.
        capture.clear();
        QCOMPARE(defaults.reopen().boolValue(QStringLiteral("flag")), true);
        QCOMPARE(errorLines(capture), QStringList());
        QCOMPARE(corruptCopies(defaults.filePath()).size(), 1);
    }

    void dropsMalformedEntriesAndKeepsTheRest()
    {
        test::TemporaryUserDefaults defaults;
        // Two entries are good and seven are each wrong in another way: unknown type, text for a
        // bool, bad Base64, a fraction, a number out of range, no type at all, and one bad element
        // inside an array.
        const QByteArray bytes = R"({"version": 1, "values": {
            "good": {"type": "bool", "value": true},
            "when": {"type": "date", "value": 12.5},
            "colour": {"type": "colour", "value": "red"},
            "boolAsText": {"type": "bool", "value": "yes"},
            "badBase64": {"type": "data", "value": "!!!"},
            "fraction": {"type": "integer", "value": 1.5},
            "tooBigForFloat": {"type": "float", "value": 1e300},
            "untagged": 5,
            "badNested": {"type": "array", "value": [{"type": "string", "value": "ok"}, {"type": "date", "value": "soon"}]}}})";
        writeFile(defaults.filePath(), bytes);
        test::LogCapture capture;

        UserDefaults& reopened = defaults.reopen();
        QCOMPARE(reopened.keys(), (QStringList{QStringLiteral("good"), QStringLiteral("when")}));
        QCOMPARE(reopened.date(QStringLiteral("when")), Date(12.5));
        // One line for each malformed entry. The array counts once, although its first element is
        // good, because it is dropped as a whole.
        QCOMPARE(capture.startingWith(QStringLiteral("Dropped malformed setting in ")).size(), 7);
        // The file parses as JSON, yet a copy is kept: the next write leaves out the dropped
        // entries, and this is where they remain.
        const QStringList copies = corruptCopies(defaults.filePath());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(QDir(defaults.folder()).filePath(copies.first())), bytes);

        reopened.setString(QStringLiteral("added"), QStringLiteral("z"));
        capture.clear();
        // "added" was set last and is expected first, so this relies on keys() giving the names in
        // alphabetical order.
        QCOMPARE(defaults.reopen().keys(), (QStringList{QStringLiteral("added"), QStringLiteral("good"), QStringLiteral("when")}));
        QCOMPARE(errorLines(capture), QStringList());
    }

    void keepsTheWholeEntriesOfAFileCutAtAnyByte()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("settings.json"));
        // A key of another version before the values, and entries of every shape a cut can split:
        // text with quotes, braces and escapes, numbers of several digits, lists, nested values.
        writeFile(path, json("{'annex': {'list': [1, 'two']}, 'version': 1, 'values': {}}"));
        // None of the names here occurs as a key inside a nested value, and no text contains a
        // line break, so the searches for entry ends below find the right places.
        const QHash<QString, Value> entries{
            {QStringLiteral("batteryLimitPercent"), Value::fromInteger(1234)},
            {QStringLiteral("name"), Value::fromString(QStringLiteral("Wi-Fi \"Home}\" \\ 🍵"))},
            {QStringLiteral("volume"), Value::fromFloat(0.4f)},
            {QStringLiteral("profiles"), Value::fromData(json("[{'id':1}]"))},
            {QStringLiteral("customAgentNames"), Value::fromStringArray({QStringLiteral("a"), QStringLiteral("bc")})},
            {QStringLiteral("nested"), Value::fromArray({Value::fromInteger(-7),
                                           Value::fromDictionary({{QStringLiteral("when"), Value::fromDate(Date(12.5))}})})},
            {QStringLiteral("flag"), Value::fromBool(true)},
            {QStringLiteral("title"), Value::fromString(QStringLiteral("\uFEFFWork"))},
        };
        {
            // The store lives in a block of its own. Its changes are written when it goes at the
            // end of the block, before the file is read below.
            UserDefaults domain(path);
            for (auto it = entries.begin(); it != entries.end(); ++it)
                domain.setValue(it.key(), it.value());
        }
        const QByteArray file = readFile(path);
        // Where each entry ends: the domain writes every entry at one indentation, its closing
        // brace on a line of its own.
        QHash<QString, qsizetype> entryEnds;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            // The line break and the eight spaces belong to the search, so only an entry at the
            // outer level matches and not the same name deeper inside.
            const qsizetype start = file.indexOf("\n        \"" + it.key().toUtf8() + "\": {");
            const qsizetype close = file.indexOf("\n        }", start);
            QVERIFY2(start >= 0 && close > start, qPrintable(it.key()));
            // sizeof counts the closing zero of the literal, hence the 1 taken off. The stored
            // offset is the one just after the brace: a brace line found at 100 is 10 bytes long
            // and gives 110.
            entryEnds.insert(it.key(), close + qsizetype(sizeof "\n        }") - 1);
        }

        // Every length short of the whole document; the file cannot parse at any of them. Written
        // back without syncing the disk, or a thousand syncs would make this test slow.
        const auto unsyncedWriter = [](const QString& target, const QByteArray& contents, QString& error) {
            QFile out(target);
            if (out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size())
                return true;
            error = out.errorString();
            return false;
        };
        // Trailing white space is left out because without it the document is still complete. The
        // last cut thus lacks just the final closing brace, and the first leaves an empty file.
        for (qsizetype cut = 0; cut < file.trimmed().size(); ++cut) {
            writeFile(path, file.first(cut));
            QStringList whole;
            for (auto it = entryEnds.begin(); it != entryEnds.end(); ++it) {
                // A cut at the end offset still includes the closing brace. An entry that ends at
                // 110 is whole after 110 bytes and not after 109.
                if (it.value() <= cut)
                    whole.append(it.key());
            }
            // The hash gives its keys in no fixed order, so they are sorted to match what keys()
            // returns.
            whole.sort();
            const QString where = QStringLiteral("cut after %1 bytes").arg(cut);
            {
                // The block ends the store, together with any write it still has pending, before
                // the copies are counted and before the next round replaces the file.
                const UserDefaults reopened(path, unsyncedWriter);
                QVERIFY2(reopened.keys() == whole, qPrintable(where + QStringLiteral(": ") + reopened.keys().join(u' ')));
                for (const QString& key : std::as_const(whole))
                    QVERIFY2(reopened.value(key) == entries.value(key), qPrintable(where + QStringLiteral(": ") + key));
            }
            const QStringList copies = corruptCopies(path);
            QVERIFY2(copies.size() == 1, qPrintable(where));
            // Each round has to begin with no copy in the folder, or the count of one would fail
            // from the second cut on.
            QVERIFY(QFile::remove(folder.filePath(copies.first())));
        }
    }

    // Whole entries before the damage are kept, provided nothing readable in the file names
    // another version. Whatever stands after the damage is given up, even if it looks whole.
    void keepsWhatADamagedFileHoldsBeforeTheDamage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("kept");
        const QStringList none;
        const QStringList a{QStringLiteral("a")};
        QTest::newRow("version first") << json("{'version': 1, 'values': {'a': {'type': 'bool', 'value': true}, 'b': {'ty")
                                       << a;
        QTest::newRow("newer version first")
            << json("{'version': 2, 'values': {'a': {'type': 'bool', 'value': true}, 'b': {'ty") << none;
        // Entry "a" is complete and comes first, but the version after it says the entries are of
        // another format. The reader has to look past the values before it keeps them.
        QTest::newRow("newer version after the values")
            << json("{'values': {'a': {'type': 'bool', 'value': true}}, 'version': 2, 'x") << none;
        // The braces of "b" are balanced, so counting braces alone would take it for whole. Its
        // text does not parse, and reading ends there.
        QTest::newRow("damage inside a closed entry")
            << json("{'values': {'a': {'type': 'bool', 'value': true}, 'b': {'type': 'bool', 'value': tru}, 'c': {}}}") << a;
        // "b" is complete but stands after the stray letter, so it is not kept.
        QTest::newRow("garbage between entries")
            << json("{'values': {'a': {'type': 'bool', 'value': true} x, 'b': {'type': 'bool', 'value': true}}}") << a;
        // A malformed entry is not damage to the file: it is left out and reading goes on to the
        // next one.
        QTest::newRow("malformed entry before the cut")
            << json("{'values': {'x': {'type': 'colour', 'value': 1}, 'a': {'type': 'bool', 'value': true}, 'c") << a;
        // The key reads a"} and the value }\" once the escapes are resolved. A scan that counts
        // braces inside text, or ends a text at an escaped quote, would cut the entry in the wrong
        // place.
        QTest::newRow("escaped key") << json("{'values': {'a\\'}': {'type': 'string', 'value': '}\\\\\\''}, 'b': {")
                                     << QStringList{QStringLiteral("a\"}")};
        // An earlier version wrote U+FEFF unescaped.
        QTest::newRow("key opening with U+FEFF")
            << json("{'values': {'\xEF\xBB\xBF" "a': {'type': 'bool', 'value': true}, 'b': {") << QStringList{QStringLiteral("\uFEFFa")};
        // The mark stands before the opening brace, outside any text. It must not keep the reader
        // from finding the values.
        QTest::newRow("byte-order mark first")
            << json("\xEF\xBB\xBF{'values': {'a': {'type': 'bool', 'value': true}, 'b': {") << a;
        // Every bracket is closed here; the damage is the escape, as JSON does not allow a
        // backslash before that character. Dropping the mark while reading would join the
        // backslash to the closing quote.
        QTest::newRow("backslash before a raw U+FEFF")
            << json("{'version': 1, 'values': {'a': {'type': 'bool', 'value': true}, 'b': {'type': 'string', 'value': '\\\xEF\xBB\xBF'}}}") << a;
        QTest::newRow("values not an object") << json("{'values': [{'type': 'bool', 'value': true}, ") << none;
    }

    void keepsWhatADamagedFileHoldsBeforeTheDamage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, kept);
        test::TemporaryUserDefaults defaults;
        writeFile(defaults.filePath(), bytes);
        test::LogCapture capture;

        UserDefaults& reopened = defaults.reopen();
        QCOMPARE(reopened.keys(), kept);
        QVERIFY(errorLines(capture).first().startsWith(QStringLiteral("Settings file ") + defaults.filePath() + QStringLiteral(" is corrupt")));
        const QStringList copies = corruptCopies(defaults.filePath());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(QDir(defaults.folder()).filePath(copies.first())), bytes);

        // Written back with the next turn of the event loop, before any change.
        test::drainPostedEvents();
        // A second store on the same path shows what is on disk by now, not what the first one
        // holds in memory.
        QCOMPARE(UserDefaults(defaults.filePath()).keys(), kept);
        // When nothing could be kept no file is written, and the damaged one has been moved aside,
        // so the path stays empty until a setting changes.
        QCOMPARE(QFile::exists(defaults.filePath()), !kept.isEmpty());
    }

    // Top-level keys other than "version" and "values" have to pass through this store unchanged,
    // whether the file was read whole or rescued.
    void keepsTopLevelKeysOfOtherVersions_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QJsonObject>("otherKeys");
        const QJsonObject annex = QJsonDocument::fromJson(json("{'annex': {'list': [1, 'two', null]}, 'newer': true}")).object();
        QTest::newRow("whole file") << json("{'annex': {'list': [1, 'two', null]}, 'newer': true, 'version': 1, "
                                            "'values': {'a': {'type': 'bool', 'value': true}}}")
                                    << annex;
        // The cut falls inside "zeta", so its value is incomplete and it is lost. The two keys
        // before the values are whole and expected back.
        QTest::newRow("cut file") << json("{'annex': {'list': [1, 'two', null]}, 'newer': true, "
                                          "'values': {'a': {'type': 'bool', 'value': true}}, 'zeta': [1, ")
                                  << annex;
    }

    void keepsTopLevelKeysOfOtherVersions()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QJsonObject, otherKeys);
        test::TemporaryUserDefaults defaults;
        writeFile(defaults.filePath(), bytes);
        test::LogCapture capture;

        // The change is needed to make the store write; only a rewritten file shows whether the
        // foreign keys were carried along.
        defaults.reopen().setInteger(QStringLiteral("b"), 2);
        defaults->flush();
        QVERIFY(capture.contains(QStringLiteral("Settings file %1 holds keys of another version (annex, newer); they are kept as they are")
                                     .arg(defaults.filePath()),
                                 LogLevel::info));
        QJsonObject root = QJsonDocument::fromJson(readFile(defaults.filePath())).object();
        // take() removes what it returns. Once version and values are gone, the rest of the root
        // has to equal the foreign keys, with nothing added or lost.
        QCOMPARE(root.take(QStringLiteral("version")).toInt(), 1);
        QCOMPARE(root.take(QStringLiteral("values")).toObject().keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(root, otherKeys);
        // Kept again by the next start, which does not know them either.
        capture.clear();
        defaults.reopen().setInteger(QStringLiteral("b"), 3);
        defaults->flush();
        root = QJsonDocument::fromJson(readFile(defaults.filePath())).object();
        QCOMPARE(root.value(QStringLiteral("annex")), otherKeys.value(QStringLiteral("annex")));
        QCOMPARE(errorLines(capture), QStringList());
    }

    void keepsTheValueInMemoryWhenTheWriteFails()
    {
        test::TemporaryUserDefaults defaults;
        // A file where the folder should be.
        writeFile(QDir(defaults.folder()).filePath(QStringLiteral("blocker")), "x");
        // The parent of this path is a plain file, so neither the folder nor the settings file can
        // be created, not even by root.
        UserDefaults blocked(QDir(defaults.folder()).filePath(QStringLiteral("blocker/settings.json")));
        test::LogCapture capture;
        blocked.setInteger(QStringLiteral("count"), 3);
        blocked.flush();
        // The failed write must not undo the change: the value stays readable for as long as the
        // store lives, and the failure is logged once.
        QCOMPARE(blocked.integer(QStringLiteral("count")), 3);
        QCOMPARE(errorLines(capture).size(), 1);
        QVERIFY(errorLines(capture).first().startsWith(QStringLiteral("Could not save settings to ")));
    }

    void standardDomainFollowsXdgConfigHome()
    {
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        // Ends the slot before the standard store is touched if the variable is not set. Otherwise
        // the writes below would go to the .config folder in the home directory.
        QVERIFY(!configHome.isEmpty());
        const QString expected = QFile::decodeName(configHome) + QStringLiteral("/mirtel/com.mirtel.app.json");
        QCOMPARE(UserDefaults::standardFilePath(), expected);

        QString withoutVariable;
        {
            // Limited to this block so that the variable has its value again before standard() is
            // called below, where the path is expected to follow it.
            const test::ScopedEnvironmentVariable unset("XDG_CONFIG_HOME", QByteArray());
            withoutVariable = UserDefaults::standardFilePath();
        }
        QCOMPARE(withoutVariable, QDir::homePath() + QStringLiteral("/.config/mirtel/com.mirtel.app.json"));

        UserDefaults& standard = UserDefaults::standard();
        QCOMPARE(standard.filePath(), expected);
        // This store is shared by the whole process, so the key carries the name of the test to
        // keep it clear of others, and it is removed again at the end.
        standard.setBool(QStringLiteral("UserDefaultsTest.written"), true);
        standard.flush();
        QCOMPARE(UserDefaults(expected).boolValue(QStringLiteral("UserDefaultsTest.written")), true);
        standard.remove(QStringLiteral("UserDefaultsTest.written"));
    }

    // In each row something stands at the path but cannot be read as settings. That differs from a
    // missing file, where starting empty and writing is right, and from a damaged one, which is
    // set aside.
    void leavesAnUnreadableFileAloneAndRunsOnDefaults_data()
    {
        QTest::addColumn<QString>("kind");
        // Each fails for root too, which permission bits would not.
        QTest::newRow("a folder in its place") << QStringLiteral("folder");
        // The file opens without trouble and the first read fails, so a check of the opening alone
        // would let it pass as empty.
        QTest::newRow("an I/O error while reading") << QStringLiteral("io-error");
        // Opened as a file would be, a pipe blocks until a writer comes, and the device never ends.
        QTest::newRow("a pipe in its place") << QStringLiteral("pipe");
        QTest::newRow("a link to an endless device") << QStringLiteral("device");
        // An ordinary test for existence follows the link and reports nothing there. The store
        // must notice the link itself, or it would start as if new and write to that place.
        QTest::newRow("a link to nothing") << QStringLiteral("dangling");
        QTest::newRow("larger than any settings file") << QStringLiteral("huge");
    }
    void leavesAnUnreadableFileAloneAndRunsOnDefaults()
    {
        QFETCH(QString, kind);
        test::TemporaryUserDefaults defaults;
        const QString path = defaults.filePath();
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("io-error"))
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path)); // reading at 0 gives EIO
        else if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(defaults.folder() + QStringLiteral("/elsewhere.json"), path));
        else {
            QFile huge(path);
            // 16 MiB and one byte, 16777217 in all. Resizing sets the length without writing the
            // content out byte by byte.
            QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(16 * 1024 * 1024 + 1));
        }
        const QFileInfo before(path);
        // Records the kind of the entry itself before the store opens, so a link or pipe replaced
        // by a regular file shows up in the comparison at the end.
        const mode_t typeBefore = fileType(path);
        test::LogCapture capture;

        UserDefaults& reopened = defaults.reopen();
        QCOMPARE(reopened.keys(), QStringList());
        const QStringList errors = errorLines(capture);
        // A single error means the store tried once and went on with no settings, neither
        // repeating the attempt nor reporting damage as well.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Could not read settings file ") + path), qPrintable(errors.first()));

        // Changes live in memory; the file is neither moved nor written over.
        reopened.setBool(QStringLiteral("flag"), true);
        // With a change pending, this is where a store that still wrote to its path would replace
        // what stands there or log a failed save. Neither may happen, so the error count below
        // stays at one.
        reopened.flush();
        QCOMPARE(reopened.boolValue(QStringLiteral("flag")), true);
        QCOMPARE(errorLines(capture).size(), 1);
        QCOMPARE(corruptCopies(path), QStringList());
        const QFileInfo after(path);
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
        QCOMPARE(fileType(path), typeBefore);
        QCOMPARE(after.size(), before.size());
    }

    // A process killed while it wrote the settings left its temporary file beside them; the next
    // start removes it, with one line, and keeps the settings and what is no such file.
    void aStartRemovesWhatAKilledWriteLeft()
    {
        test::TemporaryUserDefaults defaults;
        defaults->setString(QStringLiteral("kept"), QStringLiteral("as it was"));
        defaults->flush();
        const QString path = defaults.filePath();
        // Named like a temporary file of the writer: the full name of the settings file, a dot and
        // six more characters.
        const QString leftover = path + QStringLiteral(".4fz2k1");
        test::writeFile(leftover, QByteArray(4096, '{'));
        // Begins with the same name but is no file of the writer. It has to stay, which shows that
        // the removal does not match on the beginning alone.
        test::writeFile(path + QStringLiteral(".bak"), "mine");
        test::LogCapture capture;

        UserDefaults& reopened = defaults.reopen();
        QCOMPARE(reopened.string(QStringLiteral("kept")), std::optional<QString>(QStringLiteral("as it was")));
        QVERIFY(!QFileInfo::exists(leftover));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".bak")));
        QCOMPARE(capture.startingWith(QStringLiteral("Removed ")),
                 QStringList{QStringLiteral("Removed %1, left by a settings write that did not finish").arg(leftover)});
    }

    // A full disk fails the write part-way; the file keeps what it held, and the next change,
    // once there is room, writes everything.
    void keepsTheFileWhenTheDiskIsFull()
    {
        // The writer holds this flag by reference and looks at it on each write, so one store can
        // go from a working disk to a full one and back.
        bool full = false;
        test::TemporaryUserDefaults defaults([&full](const QString& path, const QByteArray& contents, QString& error) {
            // Some bytes fit, then the disk is full, as a real write of a larger file goes.
            return (full ? AtomicFileWriter(test::fullDiskAfter(16)) : AtomicFileWriter()).replace(path, contents, error);
        });
        const QString path = defaults.filePath();
        defaults->setString(QStringLiteral("kept"), QStringLiteral("as it was"));
        defaults->flush();
        // The bytes as they were before the failed write. The file has to match them exactly
        // afterwards, not merely still parse.
        const QByteArray old = readFile(path);
        QVERIFY(!old.isEmpty());

        full = true;
        test::LogCapture capture;
        defaults->setBool(QStringLiteral("new"), true);
        defaults->flush();
        QCOMPARE(readFile(path), old);
        // Hidden and system entries are listed too, so a half-written temporary file would be seen
        // whatever its name. Only the settings file may remain.
        QCOMPARE(QDir(defaults.folder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QFileInfo(path).fileName()});
        // The message has to end with the system's own text for a full disk, so the cause is
        // passed up from the failed write and not replaced by a general one.
        const QStringList errors = errorLines(capture);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Could not save settings to ") + path)
                     && errors.first().endsWith(QString::fromLocal8Bit(std::strerror(ENOSPC))),
                 qPrintable(errors.first()));

        full = false;
        // A new change is what starts the next write. That write covers everything in memory, so
        // "new", whose own write failed, reaches the file together with "later".
        defaults->setInteger(QStringLiteral("later"), 2);
        defaults->flush();
        const UserDefaults reread(path);
        QCOMPARE(reread.keys(), (QStringList{QStringLiteral("kept"), QStringLiteral("later"), QStringLiteral("new")}));
        QCOMPARE(errorLines(capture).size(), 1);
    }

    // Follows the number of writes through the three ways a change gets to disk: the end of the
    // turn, a flush, and the end of the store.
    void writesTheChangesOfOneTurnOnce()
    {
        int writes = 0;
        test::TemporaryUserDefaults defaults([&writes](const QString& path, const QByteArray& contents, QString& error) {
            ++writes;
            return UserDefaults::writeFileAtomically(path, contents, error);
        });
        const QString path = defaults.filePath();

        // The state object assigns several settings in a row: one write at the end of the turn.
        defaults->setBool(QStringLiteral("a"), true);
        defaults->setInteger(QStringLiteral("b"), 2);
        defaults->remove(QStringLiteral("a"));
        // Three changes so far and no write, not even a file. The first one is made by the event
        // loop, which has to be run by hand below.
        QCOMPARE(writes, 0);
        QVERIFY(!QFile::exists(path));
        test::drainPostedEvents();
        QCOMPARE(writes, 1);
        QCOMPARE(UserDefaults(path).keys(), QStringList{QStringLiteral("b")});

        // A batch is one change; flush() writes now, and only what is pending.
        UserDefaults::Batch batch;
        batch.setValue(QStringLiteral("c"), Value::fromString(QStringLiteral("x")));
        batch.remove(QStringLiteral("b"));
        defaults->apply(batch);
        defaults->flush();
        QCOMPARE(writes, 2);
        QCOMPARE(UserDefaults(path).keys(), QStringList{QStringLiteral("c")});
        // Nothing is pending after the flush, so neither a second one nor the event loop may write
        // again, although the batch had scheduled a write for the end of the turn.
        defaults->flush();
        test::drainPostedEvents();
        QCOMPARE(writes, 2);

        // The last change before the domain goes is not lost.
        defaults->setInteger(QStringLiteral("last"), 9);
        QCOMPARE(defaults.reopen().integer(QStringLiteral("last")), 9);
        QCOMPARE(writes, 3);
    }

    void batchChangesAreSeenTogether()
    {
        UserDefaults defaults;
        // Set before the signal is connected, so the recorded list begins with the batch and does
        // not include this change.
        defaults.setString(QStringLiteral("gone"), QStringLiteral("x"));
        QStringList seenAtFirstSignal;
        QStringList changed;
        // The slot runs directly inside apply(), so the keys read at the first signal show how far
        // the store has got by then.
        QObject::connect(&defaults, &UserDefaults::valueChanged, [&](const QString& key) {
            if (changed.isEmpty())
                seenAtFirstSignal = defaults.keys();
            changed.append(key);
        });

        UserDefaults::Batch batch;
        batch.setValue(QStringLiteral("a"), Value::fromInteger(1));
        batch.setValue(QStringLiteral("b"), Value::fromInteger(2));
        batch.setValue(QStringLiteral("a"), Value::fromInteger(3));
        batch.remove(QStringLiteral("gone"));
        batch.remove(QStringLiteral("never there"));
        defaults.apply(batch);

        // At the first signal both new keys are there and "gone" has left. The whole batch is in
        // place before anyone is told, so no listener sees half of it.
        QCOMPARE(seenAtFirstSignal, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        // "a" is set twice in the batch and signalled once, with the later value, 3. The key that
        // was never there gives no signal.
        QCOMPARE(changed, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("gone")}));
        QCOMPARE(defaults.integer(QStringLiteral("a")), 3);
    }

    // Several threads write to one store at once, each under its own keys. A change lost between
    // two threads shows up as a missing key after reloading.
    void keepsEveryConcurrentWrite()
    {
        test::TemporaryUserDefaults defaults;
        constexpr int kThreads = 4;
        constexpr int kWritesPerThread = 25;
        QList<QThread*> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The store is captured by reference and has to outlive the threads, which the waiting
            // below ensures. The thread number is copied, as the loop goes on while the threads
            // run.
            threads.append(QThread::create([&defaults, t] {
                for (int i = 0; i < kWritesPerThread; ++i)
                    defaults->setInteger(QStringLiteral("%1.%2").arg(t).arg(i), i);
            }));
            threads.last()->start();
        }
        for (QThread* thread : threads) {
            // A QThread must have finished before it is deleted. Waiting for all of them also
            // means every setting has been made before the store is reopened.
            thread->wait();
            delete thread;
        }
        // Four threads with 25 keys each give 100 distinct names, from 0.0 to 3.24, so no write
        // can hide behind another.
        QCOMPARE(defaults.reopen().keys().size(), kThreads * kWritesPerThread);
        QCOMPARE(defaults->integer(QStringLiteral("3.24")), 24);
    }
};

QUELVAR_TEST(UserDefaultsTest);
#include "UserDefaultsTest.moc"
