#include "foundation/UserDefaults.h"

#include "foundation/AtomicFileWriter.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/RegularFile.h"
#include "foundation/UserDefaultsFileFormat.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvar {

namespace {

// Far beyond any settings file the program writes; a larger one is not read into memory.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

const Logger& userDefaultsLogger()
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

struct UserDefaults::Private {
    explicit Private(UserDefaults* owner) : q(owner) {}

    UserDefaults* q;
    QString filePath;
    FileWriter writer;
    mutable std::mutex mutex;
    QHash<QString, Value> values;
    // Top-level keys of the file that other versions of the program wrote, written back as read.
    QJsonObject otherKeys;
    // Keys whose stored value did not read as the type asked for; each is logged once.
    QSet<QString> reportedTypeMismatches;
    // Off for an in-memory domain, for a file that could not be read, and when a corrupt file
    // could not be kept aside: writing would destroy it.
    bool persists = false;
    // Changes that have not reached the file yet.
    bool dirty = false;
    // A flush is posted to the event loop and has not run yet.
    bool flushPosted = false;

    void load();
    // The stored value of `key` read as `expected` by `reader`; a stored value that does not read
    // so is absent, and logged the first time.
    template <class T>
    std::optional<T> read(const QString& key, Type expected, std::optional<T> (Value::*reader)() const);
    // Moves the unusable file aside (or copies it, when its valid entries stay in use); false
    // when the file could not be kept.
    bool keepAside(bool copy);
    // Both with the lock held.
    void changed();
    void writeIfDirty();
    // Stores or removes the value; false when there was nothing to remove.
    bool update(const QString& key, const std::optional<Value>& value);
};

void UserDefaults::Private::load()
{
    // A write cut short by a kill left its temporary file beside the settings. One process writes
    // a settings file at a time (the program runs once per settings file, its single-instance
    // lock beside it), so no write of another is under way.
    for (const QString& leftover : AtomicFileWriter::removeLeftovers(filePath))
        userDefaultsLogger().info("Removed %{public}s, left by a settings write that did not finish", leftover);
    const RegularFile::Contents file = RegularFile::read(filePath, kMaxFileBytes);
    if (file.status == RegularFile::Contents::Status::missing)
        return;
    // A file that cannot be read tells nothing about its contents: it may be whole and only out of
    // reach for now, so it is neither moved nor written over. Nor is what is no settings file at
    // all (a folder, a pipe, a device): whoever put it there meant it.
    if (file.status == RegularFile::Contents::Status::refused) {
        userDefaultsLogger().error("Could not read settings file %{public}s (%{public}s); using defaults in memory and leaving the file untouched",
            filePath, file.error);
        persists = false;
        return;
    }
    const QByteArray& bytes = file.bytes;
    UserDefaultsFileFormat::ParsedFile parsed = UserDefaultsFileFormat::parse(bytes);
    const bool corrupt = !parsed.rootError.isEmpty();
    if (corrupt && parsed.values.isEmpty())
        userDefaultsLogger().error("Settings file %{public}s is corrupt (%{public}s); starting with empty settings", filePath, parsed.rootError);
    else if (corrupt)
        userDefaultsLogger().error("Settings file %{public}s is corrupt (%{public}s); keeping the %d settings that are whole before the damage",
            filePath, parsed.rootError, parsed.values.size());
    for (const QString& entry : parsed.malformedEntries)
        userDefaultsLogger().error("Dropped malformed setting in %{public}s: %{public}s", filePath, entry);
    if (!parsed.otherKeys.isEmpty())
        userDefaultsLogger().info("Settings file %{public}s holds keys of another version (%{public}s); they are kept as they are",
            filePath, parsed.otherKeys.keys().join(QStringLiteral(", ")));
    values = std::move(parsed.values);
    otherKeys = std::move(parsed.otherKeys);
    if (corrupt) {
        persists = keepAside(false);
        // The file is gone; what was saved of it goes back to disk now, not with the next change.
        if (!values.isEmpty() || !otherKeys.isEmpty()) {
            std::lock_guard lock(mutex);
            changed();
        }
    } else if (!parsed.malformedEntries.isEmpty()) {
        persists = keepAside(true);
    }
}

template <class T>
std::optional<T> UserDefaults::Private::read(const QString& key, Type expected, std::optional<T> (Value::*reader)() const)
{
    std::optional<T> result;
    std::optional<Type> unreadable;
    {
        std::lock_guard lock(mutex);
        const auto it = values.constFind(key);
        if (it == values.constEnd())
            return std::nullopt;
        result = ((*it).*reader)();
        if (!result && !reportedTypeMismatches.contains(key)) {
            reportedTypeMismatches.insert(key);
            unreadable = it->type();
        }
    }
    // Reading another type is almost always a value written by hand or by another version; the
    // caller falls back to its default and the stored value stays for whoever wrote it.
    if (unreadable) {
        userDefaultsLogger().error("Setting %{public}s is stored as %{public}s, which does not read as %{public}s; using the default and keeping the stored value",
            key, UserDefaultsFileFormat::typeTag(*unreadable), UserDefaultsFileFormat::typeTag(expected));
    }
    return result;
}

bool UserDefaults::Private::keepAside(bool copy)
{
    const QString aside = UserDefaultsFileFormat::asidePath(filePath);
    const bool kept = copy ? QFile::copy(filePath, aside) : QFile::rename(filePath, aside);
    if (kept) {
        userDefaultsLogger().error(copy ? "Kept a copy of the settings file as %{public}s" : "Moved the settings file aside as %{public}s", aside);
        return true;
    }
    userDefaultsLogger().error("Could not keep the settings file %{public}s aside as %{public}s; changes stay in memory so it is not overwritten",
        filePath, aside);
    return false;
}

bool UserDefaults::writeFileAtomically(const QString& path, const QByteArray& contents, QString& error)
{
    return AtomicFileWriter().replace(path, contents, error);
}

void UserDefaults::Private::changed()
{
    if (!persists)
        return;
    dirty = true;
    if (flushPosted)
        return;
    // The write waits for the end of this turn of the domain's event loop, where it takes every
    // change made meanwhile along.
    const QThread* thread = q->thread();
    if (!QCoreApplication::instance() || !thread || !thread->eventDispatcher()) {
        writeIfDirty();
        return;
    }
    flushPosted = true;
    // Dropped by Qt when the domain goes first; its destructor flushes.
    QMetaObject::invokeMethod(
        q,
        [this] {
            std::lock_guard lock(mutex);
            flushPosted = false;
            writeIfDirty();
        },
        Qt::QueuedConnection);
}

void UserDefaults::Private::writeIfDirty()
{
    if (!persists || !dirty)
        return;
    // Written under the lock, so that the file always ends with the latest state.
    QString error;
    if (!writer(filePath, UserDefaultsFileFormat::serialise(values, otherKeys), error)) {
        userDefaultsLogger().error("Could not save settings to %{public}s: %{public}s", filePath, error);
        return;
    }
    dirty = false;
}

bool UserDefaults::Private::update(const QString& key, const std::optional<Value>& value)
{
    std::lock_guard lock(mutex);
    if (value)
        values.insert(key, *value);
    else if (!values.remove(key))
        return false;
    changed();
    return true;
}

UserDefaults::UserDefaults() : d(std::make_unique<Private>(this)) {}

UserDefaults::UserDefaults(const QString& filePath, FileWriter writer) : d(std::make_unique<Private>(this))
{
    d->filePath = filePath;
    d->writer = writer ? std::move(writer) : FileWriter(writeFileAtomically);
    d->persists = true;
    d->load();
}

UserDefaults::~UserDefaults()
{
    flush();
}

UserDefaults& UserDefaults::standard()
{
    // The logger first, so that it outlives the domain, whose destructor may still log a failed write.
    userDefaultsLogger();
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
    return d->read(key, Type::boolean, &Value::toBool);
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    return d->read(key, Type::integer, &Value::toInteger);
}

std::optional<float> UserDefaults::floatValue(const QString& key) const
{
    return d->read(key, Type::floatingPoint, &Value::toFloat);
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    return d->read(key, Type::doublePrecision, &Value::toDouble);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    return d->read(key, Type::string, &Value::toString);
}

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const
{
    return d->read(key, Type::stringArray, &Value::toStringArray);
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    return d->read(key, Type::data, &Value::toData);
}

std::optional<Date> UserDefaults::date(const QString& key) const
{
    return d->read(key, Type::date, &Value::toDate);
}

std::optional<QList<UserDefaults::Value>> UserDefaults::array(const QString& key) const
{
    return d->read(key, Type::array, &Value::toArray);
}

std::optional<QHash<QString, UserDefaults::Value>> UserDefaults::dictionary(const QString& key) const
{
    return d->read(key, Type::dictionary, &Value::toDictionary);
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

void UserDefaults::apply(const Batch& batch)
{
    QStringList changedKeys;
    {
        std::lock_guard lock(d->mutex);
        for (const auto& [key, value] : batch.m_changes) {
            if (value)
                d->values.insert(key, *value);
            else if (!d->values.remove(key))
                continue;
            if (!changedKeys.contains(key))
                changedKeys.append(key);
        }
        if (!changedKeys.isEmpty())
            d->changed();
    }
    for (const QString& key : std::as_const(changedKeys))
        Q_EMIT valueChanged(key);
}

bool UserDefaults::holds(const Batch& batch) const
{
    std::lock_guard lock(d->mutex);
    return std::all_of(batch.m_changes.cbegin(), batch.m_changes.cend(), [this](const auto& change) {
        const auto& [key, value] = change;
        const auto it = d->values.constFind(key);
        return value ? it != d->values.constEnd() && *it == *value : it == d->values.constEnd();
    });
}

void UserDefaults::flush()
{
    std::lock_guard lock(d->mutex);
    d->writeIfDirty();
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
