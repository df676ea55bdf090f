#include "foundation/TextParsing.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>
#include <string>

namespace quelvar::TextParsing {

namespace {

// std::from_chars reads only its own C-locale grammar: no spaces, no '+', no separators. Any
// character outside ASCII cannot belong to a number, so such text is refused before narrowing.
template <class Number>
std::optional<Number> parseWhole(QStringView text)
{
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    for (const QChar character : text) {
        if (character.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(char(character.unicode()));
    }
    Number value{};
    const char* const end = ascii.data() + ascii.size();
    const auto [stop, error] = std::from_chars(ascii.data(), end, value);
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<qint64> parseInteger(QStringView text)
{
    return parseWhole<qint64>(text);
}

std::optional<double> parseDouble(QStringView text)
{
    // The general format takes no hex floats, but it does take "nan" and "inf".
    const std::optional<double> value = parseWhole<double>(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

QString decodedUtf8(QByteArrayView bytes)
{
    // Stateless: a sequence cut at the end is replaced too, not held back for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace quelvar::TextParsing
