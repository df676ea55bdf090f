#pragma once

#include "foundation/UserDefaults.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The settings file: {"version":1,"values":{"key":{"type":"<tag>","value":<payload>}}}, arrays and
// dictionaries holding tagged values again. JSON has no integers beyond 2^53 nor non-finite
// numbers, so those are written as text ("9007199254740993", "nan", "inf", "-inf"). Other keys
// beside "version" and "values" belong to other versions of the program and are written back as
// they were read; the version number changes only for a form older versions cannot read.
namespace quelvar::UserDefaultsFileFormat {

// The file's entries, or why the file as a whole cannot be read.
struct ParsedFile {
    QHash<QString, UserDefaults::Value> values;
    QStringList malformedEntries; // "key: reason"
    QJsonObject otherKeys;        // top-level keys besides "version" and "values"
    // Set when the file as a whole cannot be used. When it is not well-formed JSON (cut short by a
    // crash or a full disk), `values` and `otherKeys` still hold what was whole before the damage.
    QString rootError;
};

ParsedFile parse(const QByteArray& bytes);
QByteArray serialise(const QHash<QString, UserDefaults::Value>& values, const QJsonObject& otherKeys);
// The tag a type is stored with ("bool", "integer", "stringArray", ...).
QString typeTag(UserDefaults::Type type);
// A free name "<path>.corrupt-<UTC timestamp>" next to the file.
QString asidePath(const QString& path);

// The integer a double holds when it is integral and fits.
std::optional<qint64> integerFromIntegral(double value);

} // namespace quelvar::UserDefaultsFileFormat
