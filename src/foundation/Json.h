#pragma once

#include "foundation/Date.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <concepts>
#include <exception>
#include <optional>
#include <utility>

// Strict JSON for the stored forms: keys are field names, dates are seconds since 2001 as numbers,
// UUIDs are 36 upper-case characters, an enum case with a payload is {"case":{"_0":value}}, a
// payload-free enum is its raw string, a missing required key fails the whole value, and optionals
// are left out when absent and read as absent when missing or null.
//
// Decoding throws DecodingError; callers that store or restore data catch it, log it and fall back.
// Json::encodeChecked throws EncodingError for a value JSON cannot hold, where Json::encode would
// quietly write it as null.

namespace quelvar {

class DecodingError : public std::exception {
public:
    enum class Kind { typeMismatch, keyNotFound, valueNotFound, dataCorrupted };

    DecodingError(Kind kind, QStringList codingPath, QString description);

    Kind kind() const { return m_kind; }
    // Keys from the root to the failing value; array elements appear as "Index N".
    const QStringList& codingPath() const { return m_codingPath; }
    const QString& description() const { return m_description; }
    // "<kind> at <a.b.Index 0>: <description>", for log lines.
    QString message() const;
    const char* what() const noexcept override { return m_what.constData(); }

    static QString kindName(Kind kind);

private:
    Kind m_kind;
    QStringList m_codingPath;
    QString m_description;
    QByteArray m_what;
};

// A value JSON cannot hold: a NaN or an infinite number.
class EncodingError : public std::exception {
public:
    EncodingError(QStringList codingPath, QString description);

    // Keys from the root to the offending value; array elements appear as "Index N".
    const QStringList& codingPath() const { return m_codingPath; }
    const QString& description() const { return m_description; }
    // "invalidValue at <a.b.Index 0>: <description>", for log lines.
    QString message() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QStringList m_codingPath;
    QString m_description;
    QByteArray m_what;
};

class JsonObject;
class JsonArray;
class JsonValue;

// The coding paths, in one parsed text, of the numbers the parser read through a double that may
// pass for an integer the text does not name: 2^53 or more in magnitude ("9007199254740993.0",
// "-9223372036854775809"), where the double may stand for a neighbouring integer, or a fraction
// whose double is whole ("1.00000000000000000001"). These numbers are no integers. Qt's parsed
// values keep no sign of how a number was written, so they are found in the text (Json::parse,
// Json::rootOf) and every value of that text carries them.
using RoundedNumbers = QSet<QStringList>;

// How a type is read from and written to JSON. Specialised below for the primitive types; a model
// type T gets it by declaring `static T decode(const JsonValue&)` and `QJsonValue encode() const`.
template <class T>
struct JsonCoding;

template <class T>
concept JsonModel = requires(const T& value, const JsonValue& json) {
    { T::decode(json) } -> std::same_as<T>;
    { value.encode() } -> std::convertible_to<QJsonValue>;
};

template <JsonModel T>
struct JsonCoding<T> {
    static T decode(const JsonValue& json);
    static QJsonValue encode(const T& value) { return value.encode(); }
};

// One value of a document being decoded, with the path that leads to it.
class JsonValue {
public:
    JsonValue() = default;
    explicit JsonValue(QJsonValue value, QStringList codingPath = {}, RoundedNumbers roundedNumbers = {});

    const QJsonValue& raw() const { return m_value; }
    const QStringList& codingPath() const { return m_codingPath; }
    bool isNull() const { return m_value.isNull() || m_value.isUndefined(); }
    // Whether this is a number the parser read through a double that may be another integer's.
    bool isRoundedNumber() const { return m_roundedNumbers.contains(m_codingPath); }

    // Each throws valueNotFound for null and typeMismatch for a value of another JSON type.
    bool toBool() const;
    // Rejects fractions and accepts integral doubles below 2^53 in magnitude (Json::exactInteger);
    // any other number is dataCorrupted.
    qint64 toInteger() const;
    int toInt() const;
    double toDouble() const;
    float toFloat() const;
    QString toString() const;
    Date toDate() const;
    // Strict: 36 characters with hyphens, either case, no braces; anything else is dataCorrupted.
    QUuid toUuid() const;
    JsonObject toObject() const;
    JsonArray toArray() const;

    template <class T>
    T decode() const
    {
        return JsonCoding<T>::decode(*this);
    }

    // Errors at this value's path.
    [[noreturn]] void throwTypeMismatch(const QString& expectedType) const;
    [[noreturn]] void throwDataCorrupted(const QString& description) const;

private:
    QJsonValue m_value;
    QStringList m_codingPath;
    RoundedNumbers m_roundedNumbers;
};

class JsonObject {
public:
    JsonObject(QJsonObject object, QStringList codingPath, RoundedNumbers roundedNumbers = {});

    const QJsonObject& raw() const { return m_object; }
    const QStringList& codingPath() const { return m_codingPath; }
    bool contains(const QString& key) const { return m_object.contains(key); }
    qsizetype size() const { return m_object.size(); }
    // Every member, in the object's order. Qt 6.4's lookup misses some keys its own parser made
    // (one of 17 or more characters holding U+00C3 is never found), so a reader that visits every
    // member walks them here rather than looking up each key it was given.
    QList<std::pair<QString, JsonValue>> members() const;

    // keyNotFound when the key is missing, at this object's path with the key named in the
    // description; the value may still be null.
    JsonValue required(const QString& key) const;
    // Absent when the key is missing or null.
    std::optional<JsonValue> optional(const QString& key) const;

    // A required field: missing is keyNotFound, null is valueNotFound.
    template <class T>
    T decode(const QString& key) const
    {
        return required(key).decode<T>();
    }
    // An optional field: missing or null is absent; any other value must decode.
    template <class T>
    std::optional<T> decodeIfPresent(const QString& key) const
    {
        const std::optional<JsonValue> value = optional(key);
        if (!value)
            return std::nullopt;
        return value->decode<T>();
    }

    // An enum case with or without a payload: exactly one key, the case name. Anything else is
    // typeMismatch "Invalid number of keys found, expected one."
    std::pair<QString, JsonValue> singleCase() const;

private:
    QJsonObject m_object;
    QStringList m_codingPath;
    RoundedNumbers m_roundedNumbers;
};

class JsonArray {
public:
    JsonArray(QJsonArray array, QStringList codingPath, RoundedNumbers roundedNumbers = {});

    const QJsonArray& raw() const { return m_array; }
    qsizetype size() const { return m_array.size(); }
    JsonValue at(qsizetype index) const;

    // Every element must decode; the first failure fails the whole array.
    template <class T>
    QList<T> decodeAll() const
    {
        QList<T> result;
        result.reserve(size());
        for (qsizetype index = 0; index < size(); ++index)
            result.append(at(index).decode<T>());
        return result;
    }

private:
    QJsonArray m_array;
    QStringList m_codingPath;
    RoundedNumbers m_roundedNumbers;
};

template <JsonModel T>
T JsonCoding<T>::decode(const JsonValue& json)
{
    return T::decode(json);
}

template <>
struct JsonCoding<bool> {
    static bool decode(const JsonValue& json) { return json.toBool(); }
    static QJsonValue encode(bool value) { return value; }
};
template <>
struct JsonCoding<int> {
    static int decode(const JsonValue& json) { return json.toInt(); }
    static QJsonValue encode(int value) { return value; }
};
template <>
struct JsonCoding<qint64> {
    static qint64 decode(const JsonValue& json) { return json.toInteger(); }
    static QJsonValue encode(qint64 value) { return value; }
};
template <>
struct JsonCoding<double> {
    static double decode(const JsonValue& json) { return json.toDouble(); }
    static QJsonValue encode(double value) { return value; }
};
template <>
struct JsonCoding<float> {
    static float decode(const JsonValue& json) { return json.toFloat(); }
    static QJsonValue encode(float value);
};
template <>
struct JsonCoding<QString> {
    static QString decode(const JsonValue& json) { return json.toString(); }
    static QJsonValue encode(const QString& value) { return value; }
};
template <>
struct JsonCoding<Date> {
    static Date decode(const JsonValue& json) { return json.toDate(); }
    static QJsonValue encode(Date value) { return value.timeIntervalSinceReferenceDate(); }
};
template <>
struct JsonCoding<QUuid> {
    static QUuid decode(const JsonValue& json) { return json.toUuid(); }
    static QJsonValue encode(const QUuid& value);
};
template <class T>
struct JsonCoding<QList<T>> {
    static QList<T> decode(const JsonValue& json) { return json.toArray().template decodeAll<T>(); }
    static QJsonValue encode(const QList<T>& values)
    {
        QJsonArray array;
        for (const T& value : values)
            array.append(JsonCoding<T>::encode(value));
        return array;
    }
};

namespace Json {

// Parses a document; top-level fragments ("manual", 3600) are accepted as a coder accepts them.
// Invalid JSON is dataCorrupted "The given data was not valid JSON." with an empty path.
JsonValue parse(const QByteArray& bytes);
// The root of `document`, which Qt parsed from `text`, with the numbers of the text that came
// through a double (RoundedNumbers), for readers that parse a document themselves.
JsonValue rootOf(const QJsonDocument& document, QByteArrayView text);
// Compact text of any value, fragments included.
QByteArray serialize(const QJsonValue& value);

template <class T>
T decode(const QByteArray& bytes)
{
    return parse(bytes).decode<T>();
}
template <class T>
QByteArray encode(const T& value)
{
    return serialize(JsonCoding<T>::encode(value));
}
// As serialize, but a non-finite number anywhere in the value throws EncodingError: stored data
// must read back as what was written, and a number turned into null does not.
QByteArray serializeChecked(const QJsonValue& value);
template <class T>
QByteArray encodeChecked(const T& value)
{
    return serializeChecked(JsonCoding<T>::encode(value));
}
template <class T>
QJsonValue toJson(const T& value)
{
    return JsonCoding<T>::encode(value);
}
// Writes an optional field only when it is present.
template <class T>
void insertIfPresent(QJsonObject& object, const QString& key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, JsonCoding<T>::encode(*value));
}

// Qt's parser drops a U+FEFF that opens a string or a key, taking it for a byte-order mark. Written
// as the escape "\ufeff" it reads back. Only a mark inside a string is escaped, and not one right
// after an unescaped backslash, so text that was not valid JSON stays invalid; a mark at the very
// start of the text is the document's own and is left to the parser. Every text written or read
// as JSON goes through this.
QByteArray escapeByteOrderMarks(QByteArray text);

// The number as a qint64 when it is an integer that fits; absent otherwise. A number the parser read
// as an integer is exact up to the qint64 limits. One it read through a double (a fraction or an
// exponent in its text, or an integer beyond the limits) is an integer only below 2^53 in
// magnitude and when its text names one: beyond, its double may be a neighbouring integer's
// ("9007199254740993.0" is read as ...992), and a fraction may round to a whole double
// ("4503599627370496.5" is read as ...496), so such a number is refused rather than read as
// another. The program writes integers as plain integers or as text, so nothing it wrote is refused.
std::optional<qint64> exactInteger(const JsonValue& number);

// A float is stored as the double its shortest text names ("0.4", not 0.4000000059604645), and
// read back by parsing that same text as a float, so the value is rounded once, not twice: every
// finite float, FLT_MAX included, reads back as written. Absent for a number no float can hold.
double storedDoubleForFloat(float value);
std::optional<float> floatFromStoredDouble(double value);

// 36 upper-case characters, no braces.
QString uuidString(const QUuid& uuid);
// Strict: 36 characters with hyphens at 8, 13, 18 and 23, hex digits elsewhere (either case).
std::optional<QUuid> parseUuid(QStringView text);

} // namespace Json

} // namespace quelvar
