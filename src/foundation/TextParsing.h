#pragma once

#include <QStringView>

#include <optional>

namespace quelvar::TextParsing {

// Numbers typed by users or read from URLs: the whole text must be the number, in the C locale,
// with no surrounding spaces, no leading '+', no thousands separators. Out of range is absent.
std::optional<qint64> parseInteger(QStringView text);
// Finite values only; "nan", "inf" and hex floats are absent.
std::optional<double> parseDouble(QStringView text);

} // namespace quelvar::TextParsing
