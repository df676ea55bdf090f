#pragma once

#include "foundation/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace quelvar {

// Reads the well-formed beginning of a JSON text that was cut short or damaged, one object member
// at a time, so that a caller can keep every value that ended before the damage. A value counts
// only when all of its text is there: a string, object or array up to its closing character, a
// number or literal followed by something else (the "12" left of a cut "1234" is no number). Each
// value is checked by the strict parser. Once the text ends or stops being well formed, every
// further read fails.
class JsonPrefixReader {
public:
    explicit JsonPrefixReader(QByteArray text);

    // Steps into the object whose opening brace comes next.
    bool enterObject();
    // The key of the next member of the object entered last, its colon read; absent when that
    // object closes here (it is then left) or the text stops.
    std::optional<QString> nextKey();
    // The value that comes next, when it is whole; the root of its own coding paths.
    std::optional<JsonValue> wholeValue();

private:
    bool stop();
    void skipWhitespace();
    bool expect(char character);
    std::optional<qsizetype> endOfValue(qsizetype start) const;
    std::optional<qsizetype> endOfString(qsizetype start) const;

    QByteArray m_text;
    qsizetype m_position = 0;
    bool m_stopped = false;
    // One per entered object, innermost last: whether a member of it was read yet.
    QList<bool> m_memberRead;
};

} // namespace quelvar
