#include "foundation/UserDefaults.h"

#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/UserDefaultsFileFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>
#include <limits>

namespace quelvar {

namespace {

const Logger& logger()
{
    static const Logger instance{QStringLiteral("UserDefaults")};
    return instance;
}

using Type = UserDefaults::Type;
using Value = UserDefaults::Value;


// ---- Value ----------------------------------------------------------------------------------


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
        return UserDefaultsFileFormat::integerFromIntegral(m_payload.value<float>());
    case Type::doublePrecision:
        return UserDefaultsFileFormat::integerFromIntegral(m_payload.value<double>());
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
    UserDefaultsFileFormat::ParsedFile parsed = UserDefaultsFileFormat::parse(bytes);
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
    const QString aside = UserDefaultsFileFormat::asidePath(filePath);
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
    file.write(UserDefaultsFileFormat::serialise(values));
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
