#include "foundation/UserDefaults.h"

#include "foundation/Clock.h"
#include "foundation/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <charconv>
#include <cmath>
#include <limits>

namespace quelvar {

namespace {

const Logger& logger()
{
    static const Logger logger{QStringLiteral("UserDefaults")};
    return logger;
}

using Type = UserDefaults::Type;
using Value = UserDefaults::Value;

constexpr int kFileVersion = 1;
// Doubles hold every integer up to here exactly; larger ones are stored as text.
constexpr qint64 kLargestExactInteger = qint64(1) << 53;

// ---- Value ----------------------------------------------------------------------------------

std::optional<qint64> integerFromIntegral(double value)
{
    // 2^63 is exactly representable, so the upper bound is exclusive.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(value) || std::trunc(value) != value || value < -kLimit || value >= kLimit)
        return std::nullopt;
    return static_cast<qint64>(value);
}

} // namespace

UserDefaults::Value::Value() : Value(Type::string, QString()) {}

UserDefaults::Value::Value(Type type, QVariant payload) : m_type(type), m_payload(std::move(payload)) {}

Value Value::fromBool(bool value) { return Value(Type::boolean, value); }
Value Value::fromInteger(qint64 value) { return Value(Type::integer, value); }
Value Value::fromFloat(float value) { return Value(Type::floatingPoint, value); }
Value Value::fromDouble(double value) { return Value(Type::doublePrecision, value); }
Value Value::fromString(const QString& value) { return Value(Type::string, value); }
Value Value::fromStringArray(const QStringList& value) { return Value(Type::stringArray, value); }
Value Value::fromData(const QByteArray& value) { return Value(Type::data, value); }
Value Value::fromDate(Date value) { return Value(Type::date, QVariant::fromValue(value)); }
Value Value::fromArray(const QList<Value>& value) { return Value(Type::array, QVariant::fromValue(value)); }
Value Value::fromDictionary(const QHash<QString, Value>& value)
{
    return Value(Type::dictionary, QVariant::fromValue(value));
}

std::optional<bool> Value::toBool() const
{
    if (m_type != Type::boolean)
        return std::nullopt;
    return m_payload.toBool();
}

std::optional<qint64> Value::toInteger() const
{
    switch (m_type) {
    case Type::integer:
        return m_payload.value<qint64>();
    case Type::floatingPoint:
        return integerFromIntegral(m_payload.value<float>());
    case Type::doublePrecision:
        return integerFromIntegral(m_payload.value<double>());
    default:
        return std::nullopt;
    }
}

std::optional<float> Value::toFloat() const
{
    switch (m_type) {
    case Type::integer:
        return static_cast<float>(m_payload.value<qint64>());
    case Type::floatingPoint:
        return m_payload.value<float>();
    case Type::doublePrecision: {
        // Rounded to the nearest float; a finite double beyond the float range has no float.
        const double value = m_payload.value<double>();
        const float rounded = static_cast<float>(value);
        if (std::isinf(rounded) && std::isfinite(value))
            return std::nullopt;
        return rounded;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> Value::toDouble() const
{
    switch (m_type) {
    case Type::integer:
        return static_cast<double>(m_payload.value<qint64>());
    case Type::floatingPoint:
        return static_cast<double>(m_payload.value<float>());
    case Type::doublePrecision:
        return m_payload.value<double>();
    default:
        return std::nullopt;
    }
}

std::optional<QString> Value::toString() const
{
    if (m_type != Type::string)
        return std::nullopt;
    return m_payload.toString();
}

std::optional<QStringList> Value::toStringArray() const
{
    if (m_type == Type::stringArray)
        return m_payload.toStringList();
    if (m_type != Type::array)
        return std::nullopt;
    QStringList strings;
    for (const Value& element : m_payload.value<QList<Value>>()) {
        const std::optional<QString> string = element.toString();
        if (!string)
            return std::nullopt;
        strings.append(*string);
    }
    return strings;
}

std::optional<QByteArray> Value::toData() const
{
    if (m_type != Type::data)
        return std::nullopt;
    return m_payload.toByteArray();
}

std::optional<Date> Value::toDate() const
{
    if (m_type != Type::date)
        return std::nullopt;
    return m_payload.value<Date>();
}

std::optional<QList<Value>> Value::toArray() const
{
    if (m_type == Type::array)
        return m_payload.value<QList<Value>>();
    if (m_type != Type::stringArray)
        return std::nullopt;
    QList<Value> values;
    for (const QString& string : m_payload.toStringList())
        values.append(fromString(string));
    return values;
}

std::optional<QHash<QString, Value>> Value::toDictionary() const
{
    if (m_type != Type::dictionary)
        return std::nullopt;
    return m_payload.value<QHash<QString, Value>>();
}

bool Value::operator==(const Value& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::boolean:
        return toBool() == other.toBool();
    case Type::integer:
        return toInteger() == other.toInteger();
    case Type::floatingPoint:
        return m_payload.value<float>() == other.m_payload.value<float>();
    case Type::doublePrecision:
        return m_payload.value<double>() == other.m_payload.value<double>();
    case Type::string:
        return toString() == other.toString();
    case Type::stringArray:
        return toStringArray() == other.toStringArray();
    case Type::data:
        return toData() == other.toData();
    case Type::date:
        return toDate() == other.toDate();
    case Type::array:
        return toArray() == other.toArray();
    case Type::dictionary:
        return toDictionary() == other.toDictionary();
    }
    return false;
}

namespace {

// ---- The file form --------------------------------------------------------------------------
//
// {"version":1,"values":{"key":{"type":"<tag>","value":<payload>}}}. Arrays and dictionaries hold
// tagged values again. JSON has no integers beyond 2^53 nor non-finite numbers, so those are
// written as text ("9007199254740993", "nan", "inf", "-inf").

QString tagName(Type type)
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

std::optional<Type> typeForTag(const QString& tag)
{
    for (Type type : {Type::boolean, Type::integer, Type::floatingPoint, Type::doublePrecision, Type::string,
             Type::stringArray, Type::data, Type::date, Type::array, Type::dictionary}) {
        if (tagName(type) == tag)
            return type;
    }
    return std::nullopt;
}

QJsonValue encodeNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return value;
}

// The double whose shortest text is the float's shortest text, so the file says 0.4 for 0.4f.
double shortestDouble(float value)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

// The float the shortest text of `value` names; reading the double's text again as a float avoids
// rounding twice.
std::optional<float> floatFromShortestText(double value)
{
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value);
    float result = 0;
    const auto parsed = std::from_chars(text, written.ptr, result);
    if (parsed.ec != std::errc() || parsed.ptr != written.ptr)
        return std::nullopt;
    return result;
}

QJsonObject encodeTagged(const Value& value);

QJsonValue encodePayload(const Value& value)
{
    switch (value.type()) {
    case Type::boolean:
        return *value.toBool();
    case Type::integer: {
        const qint64 integer = *value.toInteger();
        if (integer > kLargestExactInteger || integer < -kLargestExactInteger)
            return QString::number(integer);
        return integer;
    }
    case Type::floatingPoint: {
        const float number = *value.toFloat();
        return std::isfinite(number) ? QJsonValue(shortestDouble(number)) : encodeNumber(number);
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
        const QList<Value> elements = *value.toArray();
        for (const Value& element : elements)
            array.append(encodeTagged(element));
        return array;
    }
    case Type::dictionary: {
        QJsonObject object;
        const QHash<QString, Value> dictionary = *value.toDictionary();
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
            object.insert(it.key(), encodeTagged(it.value()));
        return object;
    }
    }
    return {};
}

QJsonObject encodeTagged(const Value& value)
{
    return QJsonObject{{QStringLiteral("type"), tagName(value.type())}, {QStringLiteral("value"), encodePayload(value)}};
}

// Why one stored entry cannot be read; the entry is dropped, the rest of the file is kept.
struct MalformedEntry {
    QString reason;
};

[[noreturn]] void malformed(const QString& reason)
{
    throw MalformedEntry{reason};
}

double decodeNumber(const QJsonValue& json, const QString& tag)
{
    if (json.isDouble())
        return json.toDouble();
    const QString text = json.toString();
    if (text == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    malformed(QStringLiteral("value is not a %1").arg(tag));
}

qint64 decodeInteger(const QJsonValue& json)
{
    if (json.isDouble()) {
        const std::optional<qint64> integer = integerFromIntegral(json.toDouble());
        if (!integer)
            malformed(QStringLiteral("value is not an integer"));
        // Exact when the parser kept the number as an integer, even beyond 2^53.
        return json.toInteger(*integer);
    }
    const QByteArray text = json.toString().toLatin1();
    qint64 integer = 0;
    const auto parsed = std::from_chars(text.constData(), text.constData() + text.size(), integer);
    if (!json.isString() || text.isEmpty() || parsed.ec != std::errc() || parsed.ptr != text.constData() + text.size())
        malformed(QStringLiteral("value is not an integer"));
    return integer;
}

Value decodeTagged(const QJsonValue& json);

Value decodePayload(Type type, const QJsonValue& json)
{
    switch (type) {
    case Type::boolean:
        if (!json.isBool())
            malformed(QStringLiteral("value is not a bool"));
        return Value::fromBool(json.toBool());
    case Type::integer:
        return Value::fromInteger(decodeInteger(json));
    case Type::floatingPoint: {
        const double number = decodeNumber(json, QStringLiteral("float"));
        if (!std::isfinite(number))
            return Value::fromFloat(static_cast<float>(number));
        const std::optional<float> value = floatFromShortestText(number);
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
            if (!element.isString())
                malformed(QStringLiteral("value is not an array of strings"));
            strings.append(element.toString());
        }
        return Value::fromStringArray(strings);
    }
    case Type::data: {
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
        const QJsonArray array = json.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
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
        const QJsonObject object = json.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            try {
                values.insert(it.key(), decodeTagged(it.value()));
            } catch (const MalformedEntry& error) {
                malformed(QStringLiteral("key \"%1\": %2").arg(it.key(), error.reason));
            }
        }
        return Value::fromDictionary(values);
    }
    }
    malformed(QStringLiteral("unknown type"));
}

Value decodeTagged(const QJsonValue& json)
{
    const QJsonObject object = json.toObject();
    if (!json.isObject() || !object.value(QLatin1String("type")).isString() || !object.contains(QLatin1String("value")))
        malformed(QStringLiteral("not a tagged value"));
    const QString tag = object.value(QLatin1String("type")).toString();
    const std::optional<Type> type = typeForTag(tag);
    if (!type)
        malformed(QStringLiteral("unknown type \"%1\"").arg(tag));
    return decodePayload(*type, object.value(QLatin1String("value")));
}

// The file's entries, or why the file as a whole cannot be read.
struct ParsedFile {
    QHash<QString, Value> values;
    QStringList malformedEntries; // "key: reason"
    QString rootError;            // set when nothing of the file can be used
};

ParsedFile parseFile(const QByteArray& bytes)
{
    ParsedFile parsed;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        parsed.rootError = QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return parsed;
    }
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(QLatin1String("version"));
    if (!document.isObject() || !root.value(QLatin1String("values")).isObject()) {
        parsed.rootError = QStringLiteral("expected an object with \"version\" and \"values\"");
        return parsed;
    }
    if (version.toDouble() != kFileVersion) {
        parsed.rootError = QStringLiteral("missing or unsupported version");
        return parsed;
    }
    const QJsonObject values = root.value(QLatin1String("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        try {
            parsed.values.insert(it.key(), decodeTagged(it.value()));
        } catch (const MalformedEntry& error) {
            parsed.malformedEntries.append(it.key() + QStringLiteral(": ") + error.reason);
        }
    }
    return parsed;
}

QByteArray serialise(const QHash<QString, Value>& values)
{
    QJsonObject entries;
    for (auto it = values.begin(); it != values.end(); ++it)
        entries.insert(it.key(), encodeTagged(it.value()));
    const QJsonObject root{{QStringLiteral("version"), kFileVersion}, {QStringLiteral("values"), entries}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// A free name "<path>.corrupt-<UTC timestamp>" next to the file.
QString asidePath(const QString& path)
{
    const QString stamp = Clock::system().now().toQDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".corrupt-") + stamp;
    QString candidate = base;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

} // namespace

// ---- UserDefaults ---------------------------------------------------------------------------

namespace {

template <class T>
std::optional<T> readAs(const std::optional<Value>& stored, std::optional<T> (Value::*reader)() const)
{
    return stored ? ((*stored).*reader)() : std::nullopt;
}

} // namespace

struct UserDefaults::Private {
    QString filePath;
    mutable std::mutex mutex;
    QHash<QString, Value> values;
    // Off for an in-memory domain, and when a file that could not be read could not be kept aside
    // either: writing would destroy it.
    bool persists = false;

    void load();
    // Moves the unusable file aside (or copies it, when its valid entries stay in use); false
    // when the file could not be kept.
    bool keepAside(bool copy);
    void save();
    // Stores or removes the value and saves; false when there was nothing to remove.
    bool update(const QString& key, const std::optional<Value>& value);
};

void UserDefaults::Private::load()
{
    QFile file(filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        logger().error("Could not read settings file %{public}s: %{public}s", filePath, file.errorString());
        persists = keepAside(false);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    ParsedFile parsed = parseFile(bytes);
    if (!parsed.rootError.isEmpty()) {
        logger().error("Settings file %{public}s is corrupt (%{public}s); starting with empty settings", filePath, parsed.rootError);
        persists = keepAside(false);
        return;
    }
    for (const QString& entry : parsed.malformedEntries)
        logger().error("Dropped malformed setting in %{public}s: %{public}s", filePath, entry);
    values = std::move(parsed.values);
    if (!parsed.malformedEntries.isEmpty())
        persists = keepAside(true);
}

bool UserDefaults::Private::keepAside(bool copy)
{
    const QString aside = asidePath(filePath);
    const bool kept = copy ? QFile::copy(filePath, aside) : QFile::rename(filePath, aside);
    if (kept) {
        logger().error(copy ? "Kept a copy of the settings file as %{public}s" : "Moved the settings file aside as %{public}s", aside);
        return true;
    }
    logger().error("Could not keep the settings file %{public}s aside as %{public}s; changes stay in memory so it is not overwritten",
        filePath, aside);
    return false;
}

void UserDefaults::Private::save()
{
    if (!persists)
        return;
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        logger().error("Could not save settings to %{public}s: cannot create folder %{public}s", filePath, folder);
        return;
    }
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        logger().error("Could not save settings to %{public}s: %{public}s", filePath, file.errorString());
        return;
    }
    file.write(serialise(values));
    if (!file.commit())
        logger().error("Could not save settings to %{public}s: %{public}s", filePath, file.errorString());
}

bool UserDefaults::Private::update(const QString& key, const std::optional<Value>& value)
{
    std::lock_guard lock(mutex);
    if (value)
        values.insert(key, *value);
    else if (!values.remove(key))
        return false;
    // Written under the lock so that the file always ends with the latest state.
    save();
    return true;
}

UserDefaults::UserDefaults() : d(std::make_unique<Private>()) {}

UserDefaults::UserDefaults(const QString& filePath) : d(std::make_unique<Private>())
{
    d->filePath = filePath;
    d->persists = true;
    d->load();
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardFilePath());
    return defaults;
}

QString UserDefaults::standardFilePath()
{
    // Relative values are invalid and ignored, as the XDG base directory rules say.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/mirtel/com.mirtel.app.json");
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    return readAs(value(key), &Value::toBool);
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    return readAs(value(key), &Value::toInteger);
}

std::optional<float> UserDefaults::floatValue(const QString& key) const
{
    return readAs(value(key), &Value::toFloat);
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    return readAs(value(key), &Value::toDouble);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    return readAs(value(key), &Value::toString);
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const
{
    return readAs(value(key), &Value::toStringArray);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    return readAs(value(key), &Value::toData);
}

std::optional<Date> UserDefaults::date(const QString& key) const
{
    return readAs(value(key), &Value::toDate);
}

std::optional<QList<UserDefaults::Value>> UserDefaults::array(const QString& key) const
{
    return readAs(value(key), &Value::toArray);
}

std::optional<QHash<QString, UserDefaults::Value>> UserDefaults::dictionary(const QString& key) const
{
    return readAs(value(key), &Value::toDictionary);
}

std::optional<UserDefaults::Value> UserDefaults::value(const QString& key) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->values.constFind(key);
    if (it == d->values.constEnd())
        return std::nullopt;
    return *it;
}

void UserDefaults::setBool(const QString& key, bool value) { setValue(key, Value::fromBool(value)); }
void UserDefaults::setInteger(const QString& key, qint64 value) { setValue(key, Value::fromInteger(value)); }
void UserDefaults::setFloat(const QString& key, float value) { setValue(key, Value::fromFloat(value)); }
void UserDefaults::setDouble(const QString& key, double value) { setValue(key, Value::fromDouble(value)); }
void UserDefaults::setString(const QString& key, const QString& value) { setValue(key, Value::fromString(value)); }
void UserDefaults::setStringArray(const QString& key, const QStringList& value) { setValue(key, Value::fromStringArray(value)); }
void UserDefaults::setData(const QString& key, const QByteArray& value) { setValue(key, Value::fromData(value)); }
void UserDefaults::setDate(const QString& key, Date value) { setValue(key, Value::fromDate(value)); }
void UserDefaults::setArray(const QString& key, const QList<Value>& value) { setValue(key, Value::fromArray(value)); }
void UserDefaults::setDictionary(const QString& key, const QHash<QString, Value>& value)
{
    setValue(key, Value::fromDictionary(value));
}

void UserDefaults::setValue(const QString& key, const Value& value)
{
    d->update(key, value);
    Q_EMIT valueChanged(key);
}

void UserDefaults::remove(const QString& key)
{
    if (d->update(key, std::nullopt))
        Q_EMIT valueChanged(key);
}

bool UserDefaults::contains(const QString& key) const
{
    std::lock_guard lock(d->mutex);
    return d->values.contains(key);
}

QStringList UserDefaults::keys() const
{
    std::lock_guard lock(d->mutex);
    QStringList keys = d->values.keys();
    keys.sort();
    return keys;
}

QString UserDefaults::filePath() const
{
    return d->filePath;
}

} // namespace quelvar
