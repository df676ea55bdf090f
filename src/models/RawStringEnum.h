#pragma once

#include "foundation/Json.h"

#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <cstddef>
#include <optional>
#include <type_traits>

// Enumerations whose stored form is the case name ("manual", "noIdleSleep"). A type opts in by
// specialising RawStringEnumCases with its type name (for error texts) and its case names in case
// order; the case position is the enumerator's value, so the cases must be numbered 0, 1, 2, ...

namespace quelvar {

template <class E>
struct RawStringEnumCases;

template <class E>
concept RawStringEnum = std::is_enum_v<E> && requires {
    { RawStringEnumCases<E>::typeName } -> std::convertible_to<const char*>;
    RawStringEnumCases<E>::names.size();
};

// The case name; empty for a value outside the cases (only reachable through a cast).
template <RawStringEnum E>
QString rawValue(E value)
{
    const auto& names = RawStringEnumCases<E>::names;
    const auto position = static_cast<std::size_t>(value);
    return position < names.size() ? QString::fromLatin1(names[position]) : QString();
}

// The case of that exact name (case-sensitive); absent for any other text.
template <RawStringEnum E>
std::optional<E> fromRawValue(QStringView text)
{
    const auto& names = RawStringEnumCases<E>::names;
    for (std::size_t position = 0; position < names.size(); ++position) {
        if (text == QLatin1StringView(names[position]))
            return static_cast<E>(position);
    }
    return std::nullopt;
}

// Every case, in case order.
template <RawStringEnum E>
QList<E> allCases()
{
    QList<E> cases;
    const std::size_t count = RawStringEnumCases<E>::names.size();
    cases.reserve(static_cast<qsizetype>(count));
    for (std::size_t position = 0; position < count; ++position)
        cases.append(static_cast<E>(position));
    return cases;
}

// Stored as the raw string; a string that names no case is dataCorrupted.
template <RawStringEnum E>
struct JsonCoding<E> {
    static E decode(const JsonValue& json)
    {
        const QString text = json.toString();
        const std::optional<E> value = fromRawValue<E>(text);
        if (!value) {
            json.throwDataCorrupted(QStringLiteral("Cannot initialize %1 from invalid String value %2")
                                        .arg(QLatin1StringView(RawStringEnumCases<E>::typeName), text));
        }
        return *value;
    }
    static QJsonValue encode(E value) { return rawValue(value); }
};

} // namespace quelvar
