#pragma once

#include "core/URLCommand.h"

#include <QMap>
#include <QString>

#include <optional>

namespace quelvar {

// The grammar of the program's own addresses, "mirtel://<command>?<name>=<value>&…".
//
// Addresses are read from their raw text, never through QUrl: QUrl lower-cases the scheme and
// the host, and the command word is compared with its letter case; and QUrlQuery cannot tell an
// item without a value ("duration", which removes an earlier one) from one with an empty value
// ("duration=", an invalid duration).
class URLCommandRouter {
public:
    URLCommandRouter() = delete;

    static constexpr const char* scheme = "mirtel";

    // The scheme, exactly as written before the first ':'; absent when the text has none.
    static std::optional<QString> schemeOf(const QString& url);

    // The command word is the host (empty without one), compared exactly; the arguments are the
    // query items applied in order: an item with a value sets its name, one without removes it.
    static URLCommand parse(const QString& url);
    // The query's arguments, percent-decoded ("+" stays "+").
    static QMap<QString, QString> arguments(const QString& url);

    // "profile" wins over "duration", which wins over "until"; nothing usable is indefinite.
    static URLActivation parseActivation(const QMap<QString, QString>& params);
    // Toggling looks at "duration" only.
    static URLActivation parseDurationFallback(const QMap<QString, QString>& params);

private:
    static URLActivation parseDuration(const QString& raw);
};

} // namespace quelvar
