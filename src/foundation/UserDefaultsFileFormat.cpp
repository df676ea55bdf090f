/*
 * Converts the settings map to tagged JSON text and back. On the way out, serialise wraps each
 * value through encodeTagged and encodePayload, which call each other for nested arrays and
 * dictionaries; on the way in, parse goes through read, decodeEntry, decodeTagged and
 * decodePayload along the mirrored path. A bad value is thrown as MalformedEntry, gains its
 * position at each container it passes and ends in decodeEntry as one line of text, so it costs
 * its own top-level entry and no other. Text that is not well-formed JSON goes to salvage, which
 * fills the same ParsedFile. Encoder and decoder have to change together, or stored settings stop
 * reading back.
 */
#include "foundation/UserDefaultsFileFormat.h"

#include "foundation/Clock.h"
#include "foundation/IntegerConversion.h"
#include "foundation/Json.h"
#include "foundation/JsonPrefixReader.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <charconv>
#include <cmath>
#include <limits>

namespace quelvar::UserDefaultsFileFormat {

using Type = UserDefaults::Type;
using Value = UserDefaults::Value;

namespace {

// serialise writes this number and isSupportedVersion accepts no other, so raising it makes every
// existing file unreadable unless that check still admits 1.
constexpr int kFileVersion = 1;
const QLatin1String kVersionKey("version");
const QLatin1String kValuesKey("values");
// Doubles hold every integer up to here exactly; larger ones are stored as text.
constexpr qint64 kLargestExactInteger = qint64(1) << 53;

} // namespace

std::optional<qint64> integerFromIntegral(double value)
{
    // NaN is not equal to itself, so it fails here too.
    if (std::trunc(value) != value)
        return std::nullopt;
    // Infinity equals its own truncation and gets past the test above, so the range is left to
    // this conversion. 2.0 arrives here, 2.5 does not.
    return IntegerConversion::truncated(value);
}

// The tags are part of the file format: with one renamed, entries already stored under the old tag
// are dropped as an unknown type.
QString typeTag(Type type)
{
    switch (type) {
    case Type::boolean:
        return QStringLiteral("bool");
    case Type::integer:
        return QStringLiteral("integer");
    case Type::floatingPoint:
        return QStringLiteral("float");
    case Type::doublePrecision:
        return QStringLiteral("double");
    case Type::string:
        return QStringLiteral("string");
    case Type::stringArray:
        return QStringLiteral("stringArray");
    case Type::data:
        return QStringLiteral("data");
    case Type::date:
        return QStringLiteral("date");
    case Type::array:
        return QStringLiteral("array");
    case Type::dictionary:
        return QStringLiteral("dictionary");
    }
    return {};
}

namespace {

// Searches through typeTag, so both directions share one table. A new Type must be added to this
// list as well, or its values would be written but never read back.
std::optional<Type> typeForTag(const QString& tag)
{
    for (Type type : {Type::boolean, Type::integer, Type::floatingPoint, Type::doublePrecision, Type::string,
             Type::stringArray, Type::data, Type::date, Type::array, Type::dictionary}) {
        if (typeTag(type) == tag)
            return type;
    }
    return std::nullopt;
}

// The texts must match those in decodeNumber. NaN comes back as the plain quiet NaN, without its
// sign or payload bits.
QJsonValue encodeNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return value;
}

QJsonObject encodeTagged(const Value& value);

// The optionals are dereferenced unchecked: each case asks for the very type it was chosen by, and
// a Value's payload always matches its type.
QJsonValue encodePayload(const Value& value)
{
    switch (value.type()) {
    case Type::boolean:
        return *value.toBool();
    case Type::integer: {
        const qint64 integer = *value.toInteger();
        // 2^53 itself (9007199254740992) stays a number and the next integer becomes text. Both
        // ends are compared because taking the absolute value would overflow for the smallest
        // qint64.
        if (integer > kLargestExactInteger || integer < -kLargestExactInteger)
            return QString::number(integer);
        return integer;
    }
    case Type::floatingPoint: {
        const float number = *value.toFloat();
        // Json::floatFromStoredDouble undoes this conversion in decodePayload, so the two belong
        // together. Non-finite floats widen to double without loss and are stored as text.
        return std::isfinite(number) ? QJsonValue(Json::storedDoubleForFloat(number)) : encodeNumber(number);
    }
    case Type::doublePrecision:
        return encodeNumber(*value.toDouble());
    case Type::string:
        return *value.toString();
    case Type::stringArray:
        return QJsonArray::fromStringList(*value.toStringArray());
    case Type::data:
        return QString::fromLatin1(value.toData()->toBase64());
    case Type::date:
        return encodeNumber(value.toDate()->timeIntervalSinceReferenceDate());
    case Type::array: {
        QJsonArray array;
        // Kept in a local because the optional is a temporary; before C++23, looping over its
        // contents directly would read a list already destroyed.
        const QList<Value> elements = *value.toArray();
        for (const Value& element : elements)
            array.append(encodeTagged(element));
        return array;
    }
    case Type::dictionary: {
        QJsonObject object;
        const QHash<QString, Value> dictionary = *value.toDictionary();
        // The hash yields its keys in no fixed order, but QJsonObject sorts them, so equal
        // dictionaries give equal text.
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
            object.insert(it.key(), encodeTagged(it.value()));
        return object;
    }
    }
    return {};
}

QJsonObject encodeTagged(const Value& value)
{
    return QJsonObject{{QStringLiteral("type"), typeTag(value.type())}, {QStringLiteral("value"), encodePayload(value)}};
}

// Why one stored entry cannot be read; the entry is dropped, the rest of the file is kept.
struct MalformedEntry {
    QString reason;
};

// Never returns, so callers need no return after it. parse does not catch MalformedEntry, so
// whatever calls this has to run beneath decodeEntry.
[[noreturn]] void malformed(const QString& reason)
{
    throw MalformedEntry{reason};
}

double decodeNumber(const QJsonValue& json, const QString& tag)
{
    if (json.isDouble())
        return json.toDouble();
    // Gives an empty string for a bool, null, array or object, so these match none of the texts
    // and end as malformed, as does a number in quotes such as "1.5".
    const QString text = json.toString();
    if (text == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    malformed(QStringLiteral("value is not a %1").arg(tag));
}

qint64 decodeInteger(const JsonValue& json)
{
    if (json.raw().isDouble()) {
        // Exact when the parser read the number as an integer, even beyond 2^53 and up to the
        // limits; one it read through a double is an integer only below 2^53.
        const std::optional<qint64> integer = Json::exactInteger(json);
        if (!integer)
            malformed(QStringLiteral("value is not an integer"));
        return *integer;
    }
    const QByteArray text = json.raw().toString().toLatin1();
    qint64 integer = 0;
    const auto parsed = std::from_chars(text.constData(), text.constData() + text.size(), integer);
    // from_chars stops at the first character it cannot use, so "12abc" yields 12 without an error
    // and only the end pointer shows the rest. A number beyond qint64 sets the error code.
    // Characters outside Latin-1 have become question marks by now and fail too.
    if (!json.raw().isString() || text.isEmpty() || parsed.ec != std::errc() || parsed.ptr != text.constData() + text.size())
        malformed(QStringLiteral("value is not an integer"));
    return integer;
}

Value decodeTagged(const JsonValue& tagged);

Value decodePayload(Type type, const JsonValue& payload)
{
    const QJsonValue& json = payload.raw();
    switch (type) {
    case Type::boolean:
        if (!json.isBool())
            malformed(QStringLiteral("value is not a bool"));
        return Value::fromBool(json.toBool());
    case Type::integer:
        return Value::fromInteger(decodeInteger(payload));
    case Type::floatingPoint: {
        const double number = decodeNumber(json, QStringLiteral("float"));
        // Only non-finite numbers are cast directly. Casting a finite double beyond the float
        // range, such as 1e300, is undefined, so finite ones take the conversion that can refuse.
        if (!std::isfinite(number))
            return Value::fromFloat(static_cast<float>(number));
        const std::optional<float> value = Json::floatFromStoredDouble(number);
        if (!value)
            malformed(QStringLiteral("value is outside the float range"));
        return Value::fromFloat(*value);
    }
    case Type::doublePrecision:
        return Value::fromDouble(decodeNumber(json, QStringLiteral("double")));
    case Type::string:
        if (!json.isString())
            malformed(QStringLiteral("value is not a string"));
        return Value::fromString(json.toString());
    case Type::stringArray: {
        if (!json.isArray())
            malformed(QStringLiteral("value is not an array of strings"));
        QStringList strings;
        for (const QJsonValue element : json.toArray()) {
            // One element of another type drops the whole list; a shortened list would pass for a
            // setting the user had stored.
            if (!element.isString())
                malformed(QStringLiteral("value is not an array of strings"));
            strings.append(element.toString());
        }
        return Value::fromStringArray(strings);
    }
    case Type::data: {
        // Without the abort option Qt skips invalid characters and returns whatever is left, so
        // damaged text would pass as data. The isString test below is needed as well: a number
        // gives empty text, which decodes successfully to no bytes.
        const auto decoded = QByteArray::fromBase64Encoding(json.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!json.isString() || !decoded)
            malformed(QStringLiteral("value is not base64 data"));
        return Value::fromData(*decoded);
    }
    case Type::date:
        return Value::fromDate(Date(decodeNumber(json, QStringLiteral("date"))));
    case Type::array: {
        if (!json.isArray())
            malformed(QStringLiteral("value is not an array"));
        QList<Value> values;
        const JsonArray array = payload.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            // Each level puts its position in front of the reason, so the message reads from the
            // outside in, as in: element 2: key "a": value is not a bool. The container is then
            // dropped whole, never returned with a gap.
            try {
                values.append(decodeTagged(array.at(i)));
            } catch (const MalformedEntry& error) {
                malformed(QStringLiteral("element %1: %2").arg(i).arg(error.reason));
            }
        }
        return Value::fromArray(values);
    }
    case Type::dictionary: {
        if (!json.isObject())
            malformed(QStringLiteral("value is not an object"));
        QHash<QString, Value> values;
        for (const auto& [key, element] : payload.toObject().members()) {
            try {
                values.insert(key, decodeTagged(element));
            } catch (const MalformedEntry& error) {
                // Both arguments go into one call so that a key containing "%2" is not taken for a
                // placeholder, as it would be with chained calls.
                malformed(QStringLiteral("key \"%1\": %2").arg(key, error.reason));
            }
        }
        return Value::fromDictionary(values);
    }
    }
    // Reached only for a Type outside the enumeration.
    malformed(QStringLiteral("unknown type"));
}

Value decodeTagged(const JsonValue& tagged)
{
    const QJsonValue& json = tagged.raw();
    const QJsonObject object = json.toObject();
    // toObject gives an empty object for anything else, so the kind is tested on the JSON value
    // itself. A null "value" passes here and is refused by the type's own check. Members other
    // than these two are ignored.
    if (!json.isObject() || !object.value(QLatin1String("type")).isString() || !object.contains(QLatin1String("value")))
        malformed(QStringLiteral("not a tagged value"));
    const QString tag = object.value(QLatin1String("type")).toString();
    const std::optional<Type> type = typeForTag(tag);
    if (!type)
        malformed(QStringLiteral("unknown type \"%1\"").arg(tag));
    return decodePayload(*type, tagged.toObject().required(QStringLiteral("value")));
}

void decodeEntry(ParsedFile& parsed, const QString& key, const JsonValue& json)
{
    try {
        // The insert happens only once decoding has finished, so a failing entry leaves nothing of
        // itself in the map.
        parsed.values.insert(key, decodeTagged(json));
    } catch (const MalformedEntry& error) {
        parsed.malformedEntries.append(key + QStringLiteral(": ") + error.reason);
    } catch (const DecodingError& error) {
        // The readers above check each value before they decode it; should one still fail, the
        // entry is dropped like any malformed one rather than end the program at its start.
        parsed.malformedEntries.append(key + QStringLiteral(": ") + error.message());
    }
}

bool isSupportedVersion(const QJsonValue& version)
{
    // A missing version or one of another kind, even the text "1", converts to 0 and so counts as
    // unsupported.
    return version.toDouble() == kFileVersion;
}

// A file that is not well-formed JSON was most likely cut short (a crash while it was written
// where a rename is not atomic, a full disk). What it holds before the damage is read as a whole
// file would be; an entry counts only when its closing brace was reached, so no value is read from
// part of its text. The version is written after the values, so a cut file usually has none.
void salvage(const QByteArray& bytes, ParsedFile& parsed)
{
    JsonPrefixReader reader(bytes);
    if (!reader.enterObject())
        return;
    while (const std::optional<QString> key = reader.nextKey()) {
        if (*key == kValuesKey) {
            if (!reader.enterObject())
                return;
            while (const std::optional<QString> entry = reader.nextKey()) {
                const std::optional<JsonValue> json = reader.wholeValue();
                // Returning keeps the entries collected so far. In a file cut as
                // {"values":{"a":{...},"b":{"ty the entry "a" was read whole and stays, while "b"
                // is lost.
                if (!json)
                    return;
                decodeEntry(parsed, *entry, *json);
            }
            // The inner loop has consumed this object member by member, so no value is left to
            // read for this key.
            continue;
        }
        const std::optional<JsonValue> json = reader.wholeValue();
        if (!json)
            return;
        if (*key != kVersionKey) {
            parsed.otherKeys.insert(*key, json->raw());
        } else if (!isSupportedVersion(json->raw())) {
            // A form this version cannot read: nothing of it is used, as when the file is whole.
            parsed.values.clear();
            parsed.malformedEntries.clear();
            parsed.otherKeys = {};
            return;
        }
    }
}

} // namespace

namespace {

void read(const QByteArray& bytes, ParsedFile& parsed)
{
    QJsonParseError parseError;
    const QByteArray text = Json::escapeByteOrderMarks(bytes);
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // Set before salvaging and never cleared there, so a caller can find entries and an error
        // side by side.
        parsed.rootError = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        salvage(bytes, parsed);
        return;
    }
    const QJsonObject root = document.object();
    // Well-formed JSON of the wrong shape is not salvaged: the entries and the other keys both
    // stay empty.
    if (!document.isObject() || !root.value(kValuesKey).isObject()) {
        parsed.rootError = QStringLiteral("expected an object with \"version\" and \"values\"");
        return;
    }
    // Checked before any entry is decoded, so nothing of an unsupported form reaches the result.
    if (!isSupportedVersion(root.value(kVersionKey))) {
        parsed.rootError = QStringLiteral("missing or unsupported version");
        return;
    }
    // Given the text the document was parsed from, not the original bytes, so that the two agree.
    const JsonObject values = Json::rootOf(document, text).toObject().required(kValuesKey).toObject();
    for (const auto& [key, entry] : values.members())
        decodeEntry(parsed, key, entry);
    // Starts from the whole root and takes out the two keys this format owns:
    // {"version":1,"values":{},"x":5} leaves {"x":5}, which serialise merges back.
    parsed.otherKeys = root;
    parsed.otherKeys.remove(kVersionKey);
    parsed.otherKeys.remove(kValuesKey);
}

} // namespace

ParsedFile parse(const QByteArray& bytes)
{
    ParsedFile parsed;
    // The settings are read at every start, before anything could catch a failure: whatever of
    // the file cannot be read makes it corrupt (kept aside, its whole entries kept), never a crash.
    try {
        read(bytes, parsed);
    } catch (const DecodingError& error) {
        // Entries decoded before the failure stay in the result beside this error.
        parsed.rootError = error.message();
    }
    return parsed;
}

QByteArray serialise(const QHash<QString, UserDefaults::Value>& values, const QJsonObject& otherKeys)
{
    QJsonObject entries;
    for (auto it = values.begin(); it != values.end(); ++it)
        entries.insert(it.key(), encodeTagged(it.value()));
    // The other keys go in first, so a "version" or "values" among them is replaced by the
    // domain's own.
    QJsonObject root = otherKeys;
    root.insert(kVersionKey, kFileVersion);
    root.insert(kValuesKey, entries);
    return Json::escapeByteOrderMarks(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

// A free name "<path>.corrupt-<UTC timestamp>" next to the file.
QString asidePath(const QString& path)
{
    const QString stamp = Clock::system().now().toQDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".corrupt-") + stamp;
    QString candidate = base;
    // The stamp resolves to one second, so a second file within it gets "-2" and a third "-3"; the
    // first has no suffix, which is why counting starts at 2.
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

} // namespace quelvar::UserDefaultsFileFormat
