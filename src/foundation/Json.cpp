#include "foundation/Json.h"

#include <QJsonDocument>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quelvar {

namespace {

// In UTF-8 these three bytes are U+FEFF and nothing else.
constexpr QByteArrayView kUtf8ByteOrderMark("\xEF\xBB\xBF");

QString jsonKindName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return QStringLiteral("a bool");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("a dictionary");
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

// A number quoted in an error description: integers in full, others in their shortest form.
QString numberText(const JsonValue& number)
{
    if (const std::optional<qint64> integer = Json::exactInteger(number))
        return QString::number(*integer);
    return QString::number(number.raw().toDouble(), 'g', QLocale::FloatingPointShortest);
}

// Null is valueNotFound with the given description; another JSON type is typeMismatch.
void expectType(const JsonValue& json, QJsonValue::Type type, const QString& nullDescription, const QString& readType)
{
    if (json.isNull())
        throw DecodingError(DecodingError::Kind::valueNotFound, json.codingPath(), nullDescription);
    if (json.raw().type() != type)
        json.throwTypeMismatch(readType);
}

// A single value: null names the requested type, a mismatch the type actually read (a Date is read
// as a Double, a UUID as a String).
void expectScalar(const JsonValue& json, QJsonValue::Type type, const QString& requestedType, const QString& readType)
{
    expectType(json, type, QStringLiteral("Expected %1 value but found null instead.").arg(requestedType), readType);
}

void expectScalar(const JsonValue& json, QJsonValue::Type type, const QString& typeName)
{
    expectScalar(json, type, typeName, typeName);
}

void expectContainer(const JsonValue& json, QJsonValue::Type type, const QString& containerKind, const QString& typeName)
{
    expectType(json, type,
               QStringLiteral("Cannot get %1 decoding container -- found null value instead.").arg(containerKind), typeName);
}

[[noreturn]] void throwDoesNotFit(const JsonValue& json, const QString& typeName)
{
    json.throwDataCorrupted(
        QStringLiteral("Parsed JSON number <%1> does not fit in %2.").arg(numberText(json), typeName));
}

[[noreturn]] void throwInvalidJson()
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, {}, QStringLiteral("The given data was not valid JSON."));
}

QStringList appending(QStringList path, const QString& component)
{
    path.append(component);
    return path;
}

bool isHexDigit(QChar character)
{
    const char16_t c = character.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Finds the first non-finite number in `value`, leaving it in `number` and the way to it in
// `path`. The path is built only on the way back from a find: nearly every value checked is
// finite, and a path for each of its members would cost more than the check itself.
bool findNonFiniteNumber(const QJsonValue& value, QStringList& path, double& number)
{
    if (value.isDouble()) {
        number = value.toDouble();
        return !std::isfinite(number);
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype index = 0; index < array.size(); ++index) {
            if (findNonFiniteNumber(array.at(index), path, number)) {
                path.prepend(QStringLiteral("Index %1").arg(index));
                return true;
            }
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto entry = object.begin(); entry != object.end(); ++entry) {
            if (findNonFiniteNumber(entry.value(), path, number)) {
                path.prepend(entry.key());
                return true;
            }
        }
    }
    return false;
}

// Throws EncodingError at the first non-finite number in `value`.
void requireFiniteNumbers(const QJsonValue& value)
{
    QStringList path;
    double number = 0.0;
    if (findNonFiniteNumber(value, path, number)) {
        throw EncodingError(path, QStringLiteral("Unable to encode the non-finite number %1 in JSON.")
                                      .arg(QString::number(number)));
    }
}

// From 2^53 on, a double cannot tell neighbouring integers apart.
constexpr double kFirstInexactInteger = 9007199254740992.0;

// Whether a number's text names an integer: no nonzero digit stands after the point once the
// exponent has moved it ("1.0", "1.5e1" and "1." do; "1.00000000000000000001" and "15e-1" do not).
bool spellsInteger(QByteArrayView number)
{
    QByteArray digits;
    qsizetype at = number.startsWith('-') ? 1 : 0;
    qsizetype integerDigits = 0;
    for (; at < number.size() && number.at(at) >= '0' && number.at(at) <= '9'; ++at, ++integerDigits)
        digits.append(number.at(at));
    if (at < number.size() && number.at(at) == '.') {
        for (++at; at < number.size() && number.at(at) >= '0' && number.at(at) <= '9'; ++at)
            digits.append(number.at(at));
    }
    qint64 exponent = 0;
    if (at < number.size() && (number.at(at) == 'e' || number.at(at) == 'E')) {
        ++at;
        const bool negative = at < number.size() && number.at(at) == '-';
        at += at < number.size() && (number.at(at) == '-' || number.at(at) == '+') ? 1 : 0;
        // Past the number of digits any larger exponent moves the point the same way.
        for (; at < number.size() && number.at(at) >= '0' && number.at(at) <= '9'; ++at)
            exponent = std::min<qint64>(exponent * 10 + (number.at(at) - '0'), digits.size() + 1);
        exponent = negative ? -exponent : exponent;
    }
    const qsizetype point = std::clamp<qint64>(integerDigits + exponent, 0, digits.size());
    return std::all_of(digits.cbegin() + point, digits.cend(), [](char digit) { return digit == '0'; });
}

// Whether Qt's parser reads a number's text through a double (it reads a plain integer within the
// qint64 limits exactly, anything else as a double) that may pass for an integer the text does not
// name: one 2^53 or more in magnitude, where the double may be a neighbouring integer's, or a whole
// double from a text with a fraction ("4503599627370496.5" is read as ...496).
bool isReadAsRoundedDouble(QByteArrayView number)
{
    const char* const end = number.data() + number.size();
    qint64 integer = 0;
    if (const auto [stop, error] = std::from_chars(number.data(), end, integer); error == std::errc{} && stop == end)
        return false;
    double value = 0.0;
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    if (error != std::errc{} || stop != end)
        return true; // not read as the parser reads it: nothing is known of its double
    return std::abs(value) >= kFirstInexactInteger || (std::trunc(value) == value && !spellsInteger(number));
}

// Calls `visit(start, size)` for each number of a JSON text, strings skipped. The parser takes a
// number from a '-', a digit or a '.' (".5", "-.5" and "1." are numbers to it).
template <class Visit>
void forEachNumber(QByteArrayView text, Visit visit)
{
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char character = text.at(at);
        if (character == '"') {
            for (++at; at < text.size() && text.at(at) != '"'; ++at)
                at += text.at(at) == '\\' ? 1 : 0;
        } else if (character == '-' || character == '.' || (character >= '0' && character <= '9')) {
            const qsizetype start = at;
            while (at + 1 < text.size() && (QByteArrayView("0123456789+-.eE").contains(text.at(at + 1))))
                ++at;
            visit(start, at + 1 - start);
        }
    }
}

// Stands in the text for a number read through a rounded double: a double Qt keeps as one.
constexpr QByteArrayView kRoundedNumberMark("0.5");

// Where `marked` (the same text parsed with kRoundedNumberMark in place of the rounded numbers)
// holds the mark and `read` does not. The two are walked side by side, members in the objects'
// own order, as Qt's lookup of a key may miss it. False when they differ in shape: then the
// marks cannot be placed.
bool collectMarks(const QJsonValue& read, const QJsonValue& marked, QStringList& path, RoundedNumbers& found)
{
    if (read.type() != marked.type())
        return false;
    if (read.isArray()) {
        const QJsonArray readArray = read.toArray();
        const QJsonArray markedArray = marked.toArray();
        if (readArray.size() != markedArray.size())
            return false;
        for (qsizetype index = 0; index < readArray.size(); ++index) {
            path.append(QStringLiteral("Index %1").arg(index));
            if (!collectMarks(readArray.at(index), markedArray.at(index), path, found))
                return false;
            path.removeLast();
        }
    } else if (read.isObject()) {
        const QJsonObject readObject = read.toObject();
        const QJsonObject markedObject = marked.toObject();
        if (readObject.size() != markedObject.size())
            return false;
        for (auto entry = readObject.begin(), markedEntry = markedObject.begin(); entry != readObject.end(); ++entry, ++markedEntry) {
            if (entry.key() != markedEntry.key())
                return false;
            path.append(entry.key());
            if (!collectMarks(entry.value(), markedEntry.value(), path, found))
                return false;
            path.removeLast();
        }
    } else if (marked.isDouble() && marked.toDouble() == 0.5 && read.toDouble() != 0.5) {
        found.insert(path);
    }
    return true;
}

// Every number in `value` that equals one of `values`.
void collectEqualNumbers(const QJsonValue& value, const QSet<double>& values, QStringList& path, RoundedNumbers& found)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype index = 0; index < array.size(); ++index) {
            path.append(QStringLiteral("Index %1").arg(index));
            collectEqualNumbers(array.at(index), values, path, found);
            path.removeLast();
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto entry = object.begin(); entry != object.end(); ++entry) {
            path.append(entry.key());
            collectEqualNumbers(entry.value(), values, path, found);
            path.removeLast();
        }
    } else if (value.isDouble() && values.contains(value.toDouble())) {
        found.insert(path);
    }
}

// The paths of the numbers in `parsed`, which Qt parsed from `text`, that it read through a double
// that may pass for another integer. The parsed value cannot show them, so the text is parsed once
// more with a mark in their place and the two are compared; a text without such numbers (nearly
// all) is parsed once only. Should the marked text not line up with the first, every number of
// the value of a rounded one is taken for rounded: a few integers too many refused, none misread.
RoundedNumbers roundedNumbers(QByteArrayView text, const QJsonValue& parsed)
{
    QByteArray marked;
    qsizetype copied = 0;
    QSet<double> roundedValues;
    forEachNumber(text, [&](qsizetype start, qsizetype size) {
        const QByteArrayView number = text.sliced(start, size);
        if (!isReadAsRoundedDouble(number))
            return;
        marked.append(text.sliced(copied, start - copied)).append(kRoundedNumberMark);
        copied = start + size;
        double value = 0.0;
        std::from_chars(number.data(), number.data() + number.size(), value);
        roundedValues.insert(value);
    });
    if (roundedValues.isEmpty())
        return {};
    marked.append(text.sliced(copied));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(marked, &error);
    const QJsonValue markedRoot = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    RoundedNumbers found;
    QStringList path;
    if (error.error != QJsonParseError::NoError || !collectMarks(parsed, markedRoot, path, found)) {
        found.clear();
        path.clear();
        collectEqualNumbers(parsed, roundedValues, path, found);
    }
    return found;
}

} // namespace

// EncodingError

EncodingError::EncodingError(QStringList codingPath, QString description)
    : m_codingPath(std::move(codingPath))
    , m_description(std::move(description))
    , m_what(message().toUtf8())
{
}

QString EncodingError::message() const
{
    const QString path = m_codingPath.isEmpty() ? QStringLiteral("<root>") : m_codingPath.join(u'.');
    return QStringLiteral("invalidValue at %1: %2").arg(path, m_description);
}

// DecodingError

DecodingError::DecodingError(Kind kind, QStringList codingPath, QString description)
    : m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_description(std::move(description))
    , m_what(message().toUtf8())
{
}

QString DecodingError::message() const
{
    const QString path = m_codingPath.isEmpty() ? QStringLiteral("<root>") : m_codingPath.join(u'.');
    return QStringLiteral("%1 at %2: %3").arg(kindName(m_kind), path, m_description);
}

QString DecodingError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::typeMismatch:
        return QStringLiteral("typeMismatch");
    case Kind::keyNotFound:
        return QStringLiteral("keyNotFound");
    case Kind::valueNotFound:
        return QStringLiteral("valueNotFound");
    case Kind::dataCorrupted:
        break;
    }
    return QStringLiteral("dataCorrupted");
}

// JsonValue

JsonValue::JsonValue(QJsonValue value, QStringList codingPath, RoundedNumbers roundedNumbers)
    : m_value(std::move(value))
    , m_codingPath(std::move(codingPath))
    , m_roundedNumbers(std::move(roundedNumbers))
{
}

void JsonValue::throwTypeMismatch(const QString& expectedType) const
{
    throw DecodingError(DecodingError::Kind::typeMismatch, m_codingPath,
                        QStringLiteral("Expected to decode %1 but found %2 instead.").arg(expectedType, jsonKindName(m_value)));
}

void JsonValue::throwDataCorrupted(const QString& description) const
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, m_codingPath, description);
}

bool JsonValue::toBool() const
{
    expectScalar(*this, QJsonValue::Bool, QStringLiteral("Bool"));
    return m_value.toBool();
}

qint64 JsonValue::toInteger() const
{
    expectScalar(*this, QJsonValue::Double, QStringLiteral("Int"));
    const std::optional<qint64> value = Json::exactInteger(*this);
    if (!value)
        throwDoesNotFit(*this, QStringLiteral("Int"));
    return *value;
}

int JsonValue::toInt() const
{
    const qint64 value = toInteger();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throwDoesNotFit(*this, QStringLiteral("Int"));
    return static_cast<int>(value);
}

double JsonValue::toDouble() const
{
    expectScalar(*this, QJsonValue::Double, QStringLiteral("Double"));
    const double value = m_value.toDouble();
    if (!std::isfinite(value))
        throwDoesNotFit(*this, QStringLiteral("Double"));
    return value;
}

float JsonValue::toFloat() const
{
    expectScalar(*this, QJsonValue::Double, QStringLiteral("Float"));
    const std::optional<float> value = Json::floatFromStoredDouble(m_value.toDouble());
    if (!value)
        throwDoesNotFit(*this, QStringLiteral("Float"));
    return *value;
}

QString JsonValue::toString() const
{
    expectScalar(*this, QJsonValue::String, QStringLiteral("String"));
    return m_value.toString();
}

Date JsonValue::toDate() const
{
    expectScalar(*this, QJsonValue::Double, QStringLiteral("Date"), QStringLiteral("Double"));
    const double seconds = m_value.toDouble();
    if (!std::isfinite(seconds))
        throwDoesNotFit(*this, QStringLiteral("Double"));
    return Date(seconds);
}

QUuid JsonValue::toUuid() const
{
    expectScalar(*this, QJsonValue::String, QStringLiteral("UUID"), QStringLiteral("String"));
    const std::optional<QUuid> uuid = Json::parseUuid(m_value.toString());
    if (!uuid)
        throwDataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    return *uuid;
}

JsonObject JsonValue::toObject() const
{
    expectContainer(*this, QJsonValue::Object, QStringLiteral("keyed"), QStringLiteral("Dictionary<String, Any>"));
    return JsonObject(m_value.toObject(), m_codingPath, m_roundedNumbers);
}

JsonArray JsonValue::toArray() const
{
    expectContainer(*this, QJsonValue::Array, QStringLiteral("unkeyed"), QStringLiteral("Array<Any>"));
    return JsonArray(m_value.toArray(), m_codingPath, m_roundedNumbers);
}

// JsonObject

JsonObject::JsonObject(QJsonObject object, QStringList codingPath, RoundedNumbers roundedNumbers)
    : m_object(std::move(object))
    , m_codingPath(std::move(codingPath))
    , m_roundedNumbers(std::move(roundedNumbers))
{
}

JsonValue JsonObject::required(const QString& key) const
{
    const auto found = m_object.constFind(key);
    if (found == m_object.constEnd()) {
        throw DecodingError(DecodingError::Kind::keyNotFound, m_codingPath,
                            QStringLiteral("No value associated with key \"%1\".").arg(key));
    }
    return JsonValue(found.value(), appending(m_codingPath, key), m_roundedNumbers);
}

std::optional<JsonValue> JsonObject::optional(const QString& key) const
{
    const auto found = m_object.constFind(key);
    if (found == m_object.constEnd() || found.value().isNull())
        return std::nullopt;
    return JsonValue(found.value(), appending(m_codingPath, key), m_roundedNumbers);
}

QList<std::pair<QString, JsonValue>> JsonObject::members() const
{
    QList<std::pair<QString, JsonValue>> members;
    members.reserve(m_object.size());
    for (auto member = m_object.constBegin(); member != m_object.constEnd(); ++member)
        members.append({member.key(), JsonValue(member.value(), appending(m_codingPath, member.key()), m_roundedNumbers)});
    return members;
}

std::pair<QString, JsonValue> JsonObject::singleCase() const
{
    if (m_object.size() != 1) {
        throw DecodingError(DecodingError::Kind::typeMismatch, m_codingPath,
                            QStringLiteral("Invalid number of keys found, expected one."));
    }
    const auto only = m_object.constBegin();
    return {only.key(), JsonValue(only.value(), appending(m_codingPath, only.key()), m_roundedNumbers)};
}

// JsonArray

JsonArray::JsonArray(QJsonArray array, QStringList codingPath, RoundedNumbers roundedNumbers)
    : m_array(std::move(array))
    , m_codingPath(std::move(codingPath))
    , m_roundedNumbers(std::move(roundedNumbers))
{
}

JsonValue JsonArray::at(qsizetype index) const
{
    const QStringList path = appending(m_codingPath, QStringLiteral("Index %1").arg(index));
    if (index < 0 || index >= m_array.size())
        throw DecodingError(DecodingError::Kind::valueNotFound, path, QStringLiteral("Unkeyed container is at end."));
    return JsonValue(m_array.at(index), path, m_roundedNumbers);
}

// Codings

QJsonValue JsonCoding<float>::encode(float value)
{
    if (!std::isfinite(value))
        return static_cast<double>(value);
    return Json::storedDoubleForFloat(value);
}

QJsonValue JsonCoding<QUuid>::encode(const QUuid& value)
{
    return Json::uuidString(value);
}

// Json

namespace Json {

JsonValue parse(const QByteArray& bytes)
{
    QJsonParseError error;
    const QByteArray text = escapeByteOrderMarks(bytes);
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError)
        return rootOf(document, text);
    // The document parser takes only objects and arrays; a fragment is read as the one element of
    // an array around it. Exactly one element, so that "1, 2" or "1] , [2" cannot pass as one value.
    // A byte-order mark that opens the text is the document's, as the parser takes it before an
    // object; inside the brackets it would be a stray character.
    const QByteArrayView fragment =
        text.startsWith(kUtf8ByteOrderMark) ? QByteArrayView(text).sliced(kUtf8ByteOrderMark.size()) : QByteArrayView(text);
    const QByteArray wrappedText = '[' + fragment.toByteArray() + ']';
    const QJsonDocument wrapped = QJsonDocument::fromJson(wrappedText, &error);
    if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
        throwInvalidJson();
    RoundedNumbers rounded;
    for (QStringList path : roundedNumbers(wrappedText, wrapped.array())) {
        path.removeFirst(); // the array around the fragment
        rounded.insert(path);
    }
    return JsonValue(wrapped.array().first(), {}, rounded);
}

JsonValue rootOf(const QJsonDocument& document, QByteArrayView text)
{
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    return JsonValue(root, {}, roundedNumbers(text, root));
}

QByteArray serialize(const QJsonValue& value)
{
    if (value.isObject())
        return escapeByteOrderMarks(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return escapeByteOrderMarks(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A fragment is written as the one element of an array, without the brackets.
    const QJsonValue element = value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    const QByteArray text = QJsonDocument(QJsonArray{element}).toJson(QJsonDocument::Compact);
    return escapeByteOrderMarks(text.mid(1, text.size() - 2));
}

QByteArray escapeByteOrderMarks(QByteArray text)
{
    // Only a mark inside a string is text to keep: outside one it is as invalid as its escape would
    // be, and right after a backslash it makes an escape JSON does not have, which must stay invalid
    // rather than turn into the valid "\\ufeff". A quote or a backslash is one byte that no
    // multi-byte sequence contains, so the strings are found byte by byte.
    qsizetype mark = text.indexOf(kUtf8ByteOrderMark, 1);
    if (mark < 0)
        return text;
    QByteArray escaped;
    escaped.reserve(text.size() + 8);
    qsizetype copied = 0;
    bool inString = false;
    for (qsizetype at = 0; mark >= 0; ++at) {
        if (at == mark) {
            if (inString) {
                escaped.append(QByteArrayView(text).sliced(copied, at - copied)).append("\\ufeff");
                copied = at + kUtf8ByteOrderMark.size();
            }
            at += kUtf8ByteOrderMark.size() - 1;
            mark = text.indexOf(kUtf8ByteOrderMark, at + 1);
            continue;
        }
        const char character = text.at(at);
        if (character == '"') {
            inString = !inString;
        } else if (character == '\\' && inString) {
            // The escaped byte is skipped; when it opens a mark, that mark is left as it is.
            if (++at == mark)
                mark = text.indexOf(kUtf8ByteOrderMark, at + 1);
        }
    }
    escaped.append(QByteArrayView(text).sliced(copied));
    return escaped;
}

std::optional<qint64> exactInteger(const JsonValue& number)
{
    if (number.isRoundedNumber())
        return std::nullopt;
    // QJsonValue::toInteger keeps integers exact and accepts integral doubles that fit, returning
    // its default otherwise; two different defaults tell a stored value from the fallback. Qt
    // keeps a double only when it is no integer or beyond the qint64 limits, so below 2^53 an
    // integral double is exact.
    const qint64 value = number.raw().toInteger(0);
    if (value == 0 && number.raw().toInteger(1) != 0)
        return std::nullopt;
    return value;
}

double storedDoubleForFloat(float value)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double widened = static_cast<double>(value);
    std::from_chars(text, written.ptr, widened);
    return widened;
}

std::optional<float> floatFromStoredDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The double's shortest text is the text that was written.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    float result = 0;
    const auto parsed = std::from_chars(text, written.ptr, result);
    if (parsed.ec != std::errc() || parsed.ptr != written.ptr)
        return std::nullopt;
    return result;
}

QByteArray serializeChecked(const QJsonValue& value)
{
    requireFiniteNumbers(value);
    return serialize(value);
}

QString uuidString(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(QStringView text)
{
    constexpr qsizetype kLength = 36;
    if (text.size() != kLength)
        return std::nullopt;
    for (qsizetype index = 0; index < kLength; ++index) {
        const bool hyphenPosition = index == 8 || index == 13 || index == 18 || index == 23;
        const bool valid = hyphenPosition ? text[index] == u'-' : isHexDigit(text[index]);
        if (!valid)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace Json

} // namespace quelvar
