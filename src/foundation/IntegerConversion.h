#pragma once

#include <QtGlobal>

#include <optional>

// Turning a double into an integer. A plain cast of NaN, an infinity or a value beyond the target
// type is undefined behaviour, and stored settings, records and platform readings can hold any of
// them, so every such conversion in the program goes through here.
namespace quelvar::IntegerConversion {

// The integer part of `value` (rounded towards zero) when it fits in 64 bits; absent for NaN, the
// infinities and anything at or beyond ±2^63.
std::optional<qint64> truncated(double value);

// As truncated(), but a value beyond the range gives the nearest end of it and NaN gives 0.
qint64 saturated(double value);

} // namespace quelvar::IntegerConversion
