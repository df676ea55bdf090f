#pragma once

#include <QString>

namespace quelvar {

// What an activation through an address asks for. `seconds` belongs to `duration`, `text` (the raw
// query value) to `invalidDuration`, `profile` and `until`.
struct URLActivation {
    enum class Kind { duration, invalidDuration, profile, until, indefinite };

    Kind kind = Kind::indefinite;
    double seconds = 0;
    QString text;

    static URLActivation makeDuration(double value) { return {Kind::duration, value, {}}; }
    static URLActivation makeInvalidDuration(const QString& raw) { return {Kind::invalidDuration, 0, raw}; }
    static URLActivation makeProfile(const QString& raw) { return {Kind::profile, 0, raw}; }
    static URLActivation makeUntil(const QString& raw) { return {Kind::until, 0, raw}; }
    static URLActivation makeIndefinite() { return {}; }

    bool operator==(const URLActivation&) const = default;
};

// A parsed "mirtel:" address: the command word with its arguments. `activation` belongs to
// `activate` and `toggle`, `word` to `unknown`.
struct URLCommand {
    enum class Kind { activate, toggle, unknown, deactivate };

    Kind kind = Kind::unknown;
    URLActivation activation;
    QString word;

    bool operator==(const URLCommand&) const = default;
};

} // namespace quelvar
