/*
 * Turns the raw text of an address into a URLCommand without storing anything between calls. parse
 * cuts the host out of the text and compares it with the known command words; for activate and
 * toggle it also reads the query into a map, from which one activation is chosen. Host and query
 * are both cut at their delimiters first and percent-decoded afterwards, so an escaped delimiter
 * stays part of the text it stands in.
 */
#include "core/URLCommandRouter.h"

#include "foundation/TextParsing.h"
#include "models/Duration.h"

#include <QByteArray>

namespace quelvar {

namespace {

int hexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// A '%' is an escape only before two hexadecimal digits; any other '%' stands for itself, as
// tolerant link readers take it. QByteArray::fromPercentEncoding makes a byte of any two
// characters after it, so "%G0rofile" would name "profile" and a malformed link would be carried
// out as another one.
QString percentDecoded(QStringView text)
{
    // Decoding works on UTF-8 bytes because one character may take several escapes: "%C3%A9" is
    // two bytes that only together make "é".
    const QByteArray encoded = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        // The bound keeps both digits inside the text, so a trailing "%4" is copied as it stands;
        // low is read only once high is valid, and so relies on the same check.
        const int high = encoded[i] == '%' && i + 2 < encoded.size() ? hexDigitValue(encoded[i + 1]) : -1;
        const int low = high < 0 ? -1 : hexDigitValue(encoded[i + 2]);
        if (low < 0) {
            // Only this byte is copied and the next is examined afresh, so "%%41" becomes "%A".
            decoded.append(encoded[i]);
            continue;
        }
        // For "%2F" this is 2 * 16 + 15 = 47, a '/'; the loop's own step then passes the third
        // byte.
        decoded.append(char(high * 16 + low));
        i += 2;
    }
    return TextParsing::decodedUtf8(decoded);
}

// The text after the scheme's ':' and before any '#'.
QStringView afterScheme(const QString& url)
{
    // Without a ':' indexOf gives -1 and the whole text is kept. The result is a view into url,
    // which must outlive it.
    QStringView rest = QStringView(url).mid(url.indexOf(QLatin1Char(':')) + 1);
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0)
        rest = rest.left(hash);
    return rest;
}

QString hostOf(const QString& url)
{
    QStringView rest = afterScheme(url);
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0)
        rest = rest.left(question);
    if (!rest.startsWith(u"//"))
        return {};
    QStringView authority = rest.mid(2);
    if (const qsizetype slash = authority.indexOf(QLatin1Char('/')); slash >= 0)
        authority = authority.left(slash);
    if (const qsizetype at = authority.lastIndexOf(QLatin1Char('@')); at >= 0)
        authority = authority.mid(at + 1);
    // Colons within brackets belong to the host and do not start a port.
    if (authority.startsWith(QLatin1Char('['))) {
        if (const qsizetype close = authority.indexOf(QLatin1Char(']')); close >= 0)
            authority = authority.left(close + 1);
    } else if (const qsizetype colon = authority.indexOf(QLatin1Char(':')); colon >= 0) {
        authority = authority.left(colon);
    }
    return percentDecoded(authority);
}

} // namespace

std::optional<QString> URLCommandRouter::schemeOf(const QString& url)
{
    const qsizetype colon = url.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    return url.left(colon);
}

QMap<QString, QString> URLCommandRouter::arguments(const QString& url)
{
    QMap<QString, QString> params;
    const QStringView rest = afterScheme(url);
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    if (question < 0)
        return params;
    // Splitting at the first '=' leaves later ones in the value. "duration=60&duration=90" yields
    // 90, and a further "&duration" leaves none.
    for (const QStringView item : rest.mid(question + 1).split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0)
            params.remove(percentDecoded(item));
        else
            params.insert(percentDecoded(item.left(equals)), percentDecoded(item.mid(equals + 1)));
    }
    return params;
}

URLCommand URLCommandRouter::parse(const QString& url)
{
    // The scheme is not checked here; a caller that needs it compared uses schemeOf.
    const QString word = hostOf(url);
    if (word == u"activate")
        return {URLCommand::Kind::activate, parseActivation(arguments(url)), {}};
    if (word == u"deactivate")
        return {URLCommand::Kind::deactivate, {}, {}};
    if (word == u"toggle")
        return {URLCommand::Kind::toggle, parseDurationFallback(arguments(url)), {}};
    return {URLCommand::Kind::unknown, {}, word};
}

// Presence alone decides, not a usable value: "duration=&until=7:30" gives an invalid duration and
// never reaches until.
URLActivation URLCommandRouter::parseActivation(const QMap<QString, QString>& params)
{
    if (const auto profile = params.constFind(QStringLiteral("profile")); profile != params.cend())
        return URLActivation::makeProfile(*profile);
    if (const auto duration = params.constFind(QStringLiteral("duration")); duration != params.cend())
        return parseDuration(*duration);
    if (const auto until = params.constFind(QStringLiteral("until")); until != params.cend())
        return URLActivation::makeUntil(*until);
    return URLActivation::makeIndefinite();
}

URLActivation URLCommandRouter::parseDurationFallback(const QMap<QString, QString>& params)
{
    if (const auto duration = params.constFind(QStringLiteral("duration")); duration != params.cend())
        return parseDuration(*duration);
    return URLActivation::makeIndefinite();
}

URLActivation URLCommandRouter::parseDuration(const QString& raw)
{
    // Any program can open an address, so the length is bounded like every other custom session:
    // "1e300" would otherwise overflow the end date and the countdown's label.
    const std::optional<double> seconds = TextParsing::parseDouble(raw);
    if (seconds && Duration::isAcceptableCustomSeconds(*seconds))
        return URLActivation::makeDuration(*seconds);
    return URLActivation::makeInvalidDuration(raw);
}

} // namespace quelvar
