#include "foundation/JsonPrefixReader.h"

#include "foundation/Json.h"

namespace quelvar {

namespace {

bool isWhitespace(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

// Characters of a number or of true, false and null; anything else ends one.
bool isScalarCharacter(char character)
{
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'z') || character == '-'
        || character == '+' || character == '.' || character == 'E';
}

// The strict parser's reading of one value's text; absent when it is not valid JSON.
std::optional<JsonValue> parsed(const QByteArray& text)
{
    try {
        return Json::parse(text);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

JsonPrefixReader::JsonPrefixReader(QByteArray text)
    : m_text(std::move(text))
    // A UTF-8 byte-order mark before the text is skipped, as the whole-document parser skips it.
    , m_position(m_text.startsWith("\xEF\xBB\xBF") ? 3 : 0)
{
}

bool JsonPrefixReader::enterObject()
{
    skipWhitespace();
    if (!expect('{'))
        return false;
    m_memberRead.append(false);
    return true;
}

std::optional<QString> JsonPrefixReader::nextKey()
{
    if (m_stopped || m_memberRead.isEmpty()) {
        stop();
        return std::nullopt;
    }
    skipWhitespace();
    if (m_position < m_text.size() && m_text.at(m_position) == '}') {
        ++m_position;
        m_memberRead.removeLast();
        return std::nullopt;
    }
    if (m_memberRead.last()) {
        if (!expect(','))
            return std::nullopt;
        skipWhitespace();
    }
    m_memberRead.last() = true;
    if (m_position >= m_text.size() || m_text.at(m_position) != '"') {
        stop();
        return std::nullopt;
    }
    const std::optional<JsonValue> key = wholeValue();
    if (!key)
        return std::nullopt;
    skipWhitespace();
    if (!expect(':'))
        return std::nullopt;
    return key->raw().toString();
}

std::optional<JsonValue> JsonPrefixReader::wholeValue()
{
    if (m_stopped)
        return std::nullopt;
    skipWhitespace();
    const std::optional<qsizetype> end = endOfValue(m_position);
    if (!end) {
        stop();
        return std::nullopt;
    }
    const std::optional<JsonValue> value = parsed(m_text.sliced(m_position, *end - m_position));
    if (!value) {
        stop();
        return std::nullopt;
    }
    m_position = *end;
    return value;
}

bool JsonPrefixReader::stop()
{
    m_stopped = true;
    return false;
}

void JsonPrefixReader::skipWhitespace()
{
    while (m_position < m_text.size() && isWhitespace(m_text.at(m_position)))
        ++m_position;
}

bool JsonPrefixReader::expect(char character)
{
    if (m_stopped || m_position >= m_text.size() || m_text.at(m_position) != character)
        return stop();
    ++m_position;
    return true;
}

// Where the value starting at `start` ends, found by its brackets and quotes alone; the strict
// parser judges the text in between.
std::optional<qsizetype> JsonPrefixReader::endOfValue(qsizetype start) const
{
    if (start >= m_text.size())
        return std::nullopt;
    const char first = m_text.at(start);
    if (first == '"')
        return endOfString(start);
    if (first == '{' || first == '[') {
        qsizetype depth = 0;
        for (qsizetype position = start; position < m_text.size();) {
            const char character = m_text.at(position);
            if (character == '"') {
                const std::optional<qsizetype> end = endOfString(position);
                if (!end)
                    return std::nullopt;
                position = *end;
                continue;
            }
            if (character == '{' || character == '[')
                ++depth;
            else if ((character == '}' || character == ']') && --depth == 0)
                return position + 1;
            ++position;
        }
        return std::nullopt;
    }
    qsizetype end = start;
    while (end < m_text.size() && isScalarCharacter(m_text.at(end)))
        ++end;
    // A scalar that runs into the end of the text may have been cut.
    if (end == start || end == m_text.size())
        return std::nullopt;
    return end;
}

std::optional<qsizetype> JsonPrefixReader::endOfString(qsizetype start) const
{
    for (qsizetype position = start + 1; position < m_text.size(); ++position) {
        if (m_text.at(position) == '\\')
            ++position;
        else if (m_text.at(position) == '"')
            return position + 1;
    }
    return std::nullopt;
}

} // namespace quelvar
