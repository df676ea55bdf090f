#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace quelvar::TextParsing {

// Numbers typed by users or read from URLs: the whole text must be the number, in the C locale,
// with no surrounding spaces, no leading '+', no thousands separators. Out of range is absent.
std::optional<qint64> parseInteger(QStringView text);
// Finite values only; "nan", "inf" and hex floats are absent.
std::optional<double> parseDouble(QStringView text);

// Bytes another program gave as UTF-8 text (a link's names and values, a process's arguments) as
// that text. A sequence that is not UTF-8 becomes U+FFFD, as QString::fromUtf8 makes it; but a
// U+FEFF that opens the bytes is kept, where fromUtf8 drops it as a byte-order mark: these bytes
// are a piece of text, not a file, and the mark is one of their characters.
QString decodedUtf8(QByteArrayView bytes);

} // namespace quelvar::TextParsing
