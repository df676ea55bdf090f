#pragma once

#include "foundation/Date.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quelvar {

// The program's settings domain: a typed key-value store with the semantics of a user-defaults
// domain. Every value keeps its type; a read of another type gives absent, so a number stored as
// text reads as the setting's default, and the stored value is left as it is. The first such read
// of each key is logged with the type found and the type asked for. Numbers convert where no
// information is lost: an integer reads as a double or float, a double or float reads as an
// integer only when it is integral and fits; a float reads as a double, a double as the nearest
// float unless it lies beyond the float range; booleans never convert to or from numbers.
//
// A file-backed domain is one JSON file with a type tag on every value, always replaced whole in
// one atomic step. Changes take effect in memory at once; the file is written once per turn of the
// event loop of the domain's thread, so the settings one action assigns in a row cost one write.
// Without an event loop to wait for (no application object, or a thread without one) every change
// is written at once. flush() writes what is pending now: at quit, and before anything that relies
// on a change being on disk. Destroying the domain flushes it too.
//
// A file that was read but does not parse is corrupt: it is logged, kept aside as
// "<name>.corrupt-<timestamp>" and replaced by what it held before the damage (a file cut short
// by a crash or a full disk keeps every entry written whole before the cut), which is written
// back at once; nothing is silently overwritten. A file with some malformed entries keeps its
// valid ones and is copied aside as well. Keys of the file beside the values, which another
// version of the program may have written, are written back as they were read. When a file
// cannot be kept aside the domain stays in memory rather than overwrite it. A file that exists
// but cannot be read (permissions, an I/O error), or that is no regular file (a folder, a pipe, a
// link to a device) or larger than any settings file (16 MiB), is not corrupt: it is left where
// it is and never written over, and the domain runs on defaults in memory. A failed write is logged, the values
// stay in memory and the next flush tries again. Reads and writes are safe from any thread;
// valueChanged is emitted on the thread that wrote, after every set and after removing a key that
// was there.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    enum class Type { boolean, integer, floatingPoint, doublePrecision, string, stringArray, data, date, array, dictionary };

    // A stored value with its type. Arrays and dictionaries hold Values, so nested dates and data
    // keep their type too. Built only through the from* functions, so the payload always matches
    // the type; the to* readers apply the same rules as the domain's typed getters.
    class Value {
    public:
        // An empty string.
        Value();

        static Value fromBool(bool value);
        static Value fromInteger(qint64 value);
        static Value fromFloat(float value);
        static Value fromDouble(double value);
        static Value fromString(const QString& value);
        static Value fromStringArray(const QStringList& value);
        static Value fromData(const QByteArray& value);
        static Value fromDate(Date value);
        static Value fromArray(const QList<Value>& value);
        static Value fromDictionary(const QHash<QString, Value>& value);

        Type type() const { return m_type; }

        std::optional<bool> toBool() const;
        std::optional<qint64> toInteger() const;
        std::optional<float> toFloat() const;
        std::optional<double> toDouble() const;
        std::optional<QString> toString() const;
        // Also an array whose elements are all strings.
        std::optional<QStringList> toStringArray() const;
        std::optional<QByteArray> toData() const;
        std::optional<Date> toDate() const;
        // Also a string array, as string Values.
        std::optional<QList<Value>> toArray() const;
        std::optional<QHash<QString, Value>> toDictionary() const;

        // Same type and same payload; a float and a double of equal value differ.
        bool operator==(const Value& other) const;

    private:
        Value(Type type, QVariant payload);

        Type m_type;
        QVariant m_payload;
    };

    // Several changes that belong together (the fields of one record): readers see all of them or
    // none, and they reach the file in the same write, so a crash or a failed write never leaves
    // part of them on disk. A later change of a key in the batch replaces an earlier one.
    class Batch {
    public:
        void setValue(const QString& key, const Value& value) { m_changes.emplace_back(key, value); }
        void remove(const QString& key) { m_changes.emplace_back(key, std::nullopt); }
        bool isEmpty() const { return m_changes.isEmpty(); }

    private:
        friend class UserDefaults;
        QList<std::pair<QString, std::optional<Value>>> m_changes;
    };

    // Replaces the file at `path` with `contents` in one atomic step; false, with the reason in
    // `error`, when it could not. The domain writes through one of these, so tests can count its
    // writes or make them fail.
    using FileWriter = std::function<bool(const QString& path, const QByteArray& contents, QString& error)>;
    // The one the program uses: an AtomicFileWriter, so a write that fails part-way (a full disk)
    // leaves the file as it was.
    static bool writeFileAtomically(const QString& path, const QByteArray& contents, QString& error);

    // In memory only; for tests and for a domain that must never touch the disk.
    UserDefaults();
    // Backed by the JSON file at `filePath`, which is read now; a missing file is an empty domain.
    explicit UserDefaults(const QString& filePath, FileWriter writer = writeFileAtomically);
    ~UserDefaults() override;

    // The application's domain: "$XDG_CONFIG_HOME/mirtel/com.mirtel.app.json" (~/.config when the
    // variable is unset), opened on first use. Tests point XDG_CONFIG_HOME at a temporary folder.
    static UserDefaults& standard();
    static QString standardFilePath();

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<float> floatValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringArray(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<Date> date(const QString& key) const;
    std::optional<QList<Value>> array(const QString& key) const;
    std::optional<QHash<QString, Value>> dictionary(const QString& key) const;
    std::optional<Value> value(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setFloat(const QString& key, float value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringArray(const QString& key, const QStringList& value);
    void setData(const QString& key, const QByteArray& value);
    void setDate(const QString& key, Date value);
    void setArray(const QString& key, const QList<Value>& value);
    void setDictionary(const QString& key, const QHash<QString, Value>& value);
    void setValue(const QString& key, const Value& value);
    void remove(const QString& key);
    void apply(const Batch& batch);
    // Whether applying `batch` would change nothing: every value it sets is stored already, equal
    // (see Value::operator==), and every key it removes is absent.
    bool holds(const Batch& batch) const;

    // Writes the changes not yet on disk, now; does nothing when there are none.
    void flush();

    bool contains(const QString& key) const;
    QStringList keys() const;
    // Where the domain is stored; empty for an in-memory domain.
    QString filePath() const;

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quelvar
