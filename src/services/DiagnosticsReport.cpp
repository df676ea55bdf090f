/*
 * Gathers command output for a diagnostics report and renders the whole input as plain text.
 * collectCommands runs the external tools one after another, cuts the sleep log to the last day
 * and leaves a field absent when its command fails. build runs nothing and only formats what the
 * input holds, so it must come after the collecting; an absent command section is still printed,
 * with a note in place of its text. Stored settings go through describeValue, which shows simple
 * values as plain text and containers as compact JSON.
 */
#include "services/DiagnosticsReport.h"

#include "platform/BoundedProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <algorithm>

namespace quelvar {

namespace {

const QString kUnavailable = QStringLiteral("(unavailable — the command failed or timed out)\n");
const QString kShell = QStringLiteral("/bin/sh");

// logind's settings: what the lid, the keys and idleness do.
const QString kSettingsTool = QStringLiteral("/usr/bin/loginctl");
const QStringList kSettingsArguments{QStringLiteral("--no-pager"), QStringLiteral("show-session")};
// Who holds the machine awake: the inhibitors.
const QString kAssertionsTool = QStringLiteral("/usr/bin/systemd-inhibit");
const QStringList kAssertionsArguments{QStringLiteral("--list"), QStringLiteral("--no-pager")};
// This boot's journal lines about sleeping and waking, their stamps rewritten into the form the
// filter reads ("2026-12-06 13:47:28 +0100"). The status is that of tail, so no match is no failure.
const QString kPowerLogScript = QStringLiteral(
    "/usr/bin/journalctl --boot --no-pager --quiet --output=short-iso --since=-24h"
    " | /usr/bin/grep -iE 'suspend|resume|sleep|wake|hibernat|lid (closed|opened)'"
    " | /usr/bin/sed -E 's/^([0-9]{4}-[0-9]{2}-[0-9]{2})T([0-9]{2}:[0-9]{2}:[0-9]{2})([+-][0-9]{2}):?([0-9]{2})/\\1 \\2 \\3\\4/'"
    " | /usr/bin/tail -n 3000");
// The program's own log store, both files, from the cut-off on ($3, compared as text: every line
// starts with its UTC stamp in the same form).
const QString kOwnLogScript = QStringLiteral(
    "cat -- \"$1\" \"$2\" 2>/dev/null | /usr/bin/awk -v since=\"$3\" '$1 >= since' | /usr/bin/tail -n 4000");

std::optional<QString> successfulOutput(BoundedProcess& runner, const QString& path, const QStringList& arguments)
{
    // A run without a result and one with a non-zero status are treated alike: partial output of a
    // failed command is dropped, and the section reads as unavailable.
    const std::optional<BoundedProcess::Result> result = runner.run(path, arguments, DiagnosticsReport::kCommandTimeout);
    if (!result || result->status != 0)
        return std::nullopt;
    return result->output;
}

QString sectionBody(const std::optional<QString>& text)
{
    // Absent and empty are kept apart, so a reader can tell a failed command from one that found
    // nothing. Each branch ends with a line break, which keeps the next heading on its own line.
    if (!text)
        return kUnavailable;
    if (text->isEmpty())
        return QStringLiteral("(empty)\n");
    return text->endsWith(u'\n') ? *text : *text + u'\n';
}

// Two digits at `at`, or -1.
int digits(QStringView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        // Only ASCII digits are accepted, so a sign, a space or a digit of another script ends the
        // parse with -1.
        if (text[i] < u'0' || text[i] > u'9')
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

// "yyyy-MM-dd HH:mm:ss +hhmm" exactly, as the journal's lines are stamped once rewritten.
std::optional<Date> parseStamp(QStringView stamp)
{
    // The positions are read without a length check, up to index 24, so the caller must pass a
    // full stamp of 25 characters; filterSleepWakeLog does.
    static constexpr std::pair<qsizetype, char16_t> separators[] = {{4, u'-'}, {7, u'-'}, {10, u' '}, {13, u':'}, {16, u':'}, {19, u' '}};
    for (const auto& [at, separator] : separators)
        if (stamp[at] != separator)
            return std::nullopt;
    if (stamp[20] != u'+' && stamp[20] != u'-')
        return std::nullopt;
    const int year = digits(stamp, 0, 4), month = digits(stamp, 5, 2), day = digits(stamp, 8, 2);
    const int hour = digits(stamp, 11, 2), minute = digits(stamp, 14, 2), second = digits(stamp, 17, 2);
    const int offsetHours = digits(stamp, 21, 2), offsetMinutes = digits(stamp, 23, 2);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // QDate and QTime reject impossible values such as month 13. The zone offset belongs to
    // neither, so its parts are checked by hand.
    if (!date.isValid() || !time.isValid() || offsetHours < 0 || offsetMinutes < 0 || offsetMinutes > 59)
        return std::nullopt;
    // The offset is subtracted to reach UTC: `13:47:28 +0100` gives 3600 seconds and becomes
    // 12:47:28, while `-0130` gives -5400 and moves the time forward.
    const int offset = (offsetHours * 3600 + offsetMinutes * 60) * (stamp[20] == u'-' ? -1 : 1);
    return Date::fromQDateTime(QDateTime(date, time, Qt::UTC).addSecs(-offset));
}

QString describeDate(Date date)
{
    const QDateTime dateTime = date.toQDateTime();
    return dateTime.isValid() ? dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")) : QStringLiteral("?");
}

// Invalid bytes are an error, not a replacement character.
std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error too, instead of something kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError() has to be asked
    // afterwards.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString describeData(const QByteArray& data)
{
    // Bytes that are valid UTF-8 are shown as text; three bytes that are not appear as `<3
    // bytes>`.
    return strictUtf8(data).value_or(QStringLiteral("<%1 bytes>").arg(data.size()));
}

QString describeNumber(double value)
{
    // The shortest form that reads back as the same double: 0.1 stays `0.1`, without a tail of
    // rounding digits.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Converts a value for use inside a JSON container, calling itself for nested elements. JSON has
// no type for dates or raw bytes, so those become the same strings that describeValue shows.
QJsonValue jsonOf(const UserDefaults::Value& value)
{
    switch (value.type()) {
    case UserDefaults::Type::boolean:
        return value.toBool().value_or(false);
    case UserDefaults::Type::integer:
        return QJsonValue(value.toInteger().value_or(0));
    case UserDefaults::Type::floatingPoint:
    case UserDefaults::Type::doublePrecision:
        return value.toDouble().value_or(0);
    case UserDefaults::Type::string:
        return value.toString().value_or(QString());
    case UserDefaults::Type::data:
        return describeData(value.toData().value_or(QByteArray()));
    case UserDefaults::Type::date:
        return describeDate(value.toDate().value_or(Date(0)));
    case UserDefaults::Type::stringArray:
    case UserDefaults::Type::array: {
        QJsonArray array;
        for (const UserDefaults::Value& element : value.toArray().value_or(QList<UserDefaults::Value>()))
            array.append(jsonOf(element));
        return array;
    }
    case UserDefaults::Type::dictionary: {
        QJsonObject object;
        // Held in a local so that begin() and end() belong to the same hash. Its arbitrary order
        // does not reach the report, because QJsonObject keeps its keys sorted.
        const auto dictionary = value.toDictionary().value_or(QHash<QString, UserDefaults::Value>());
        for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
            object.insert(it.key(), jsonOf(it.value()));
        return object;
    }
    }
    return {};
}

} // namespace

// A top-level string is printed without quotes and a boolean as 1 or 0. Inside an array or
// dictionary the same values follow JSON, for example `["a",true]`.
QString DiagnosticsReport::describeValue(const UserDefaults::Value& value)
{
    switch (value.type()) {
    case UserDefaults::Type::boolean:
        return value.toBool().value_or(false) ? QStringLiteral("1") : QStringLiteral("0");
    case UserDefaults::Type::integer:
        return QString::number(value.toInteger().value_or(0));
    case UserDefaults::Type::floatingPoint:
    case UserDefaults::Type::doublePrecision:
        return describeNumber(value.toDouble().value_or(0));
    case UserDefaults::Type::string:
        return value.toString().value_or(QString());
    case UserDefaults::Type::data:
        return describeData(value.toData().value_or(QByteArray()));
    case UserDefaults::Type::date:
        return describeDate(value.toDate().value_or(Date(0)));
    case UserDefaults::Type::stringArray:
    case UserDefaults::Type::array:
        return QString::fromUtf8(QJsonDocument(jsonOf(value).toArray()).toJson(QJsonDocument::Compact));
    case UserDefaults::Type::dictionary:
        return QString::fromUtf8(QJsonDocument(jsonOf(value).toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

void DiagnosticsReport::collectCommands(DiagnosticsInput& input, BoundedProcess& runner,
                                        const std::function<std::optional<QString>()>& fallbackLog, Date now,
                                        const QString& logFilePath)
{
    // Each command stands alone: a failure leaves its own field absent and the next one still
    // runs. The calls block in turn, each with kCommandTimeout as its limit.
    input.logindSettings = successfulOutput(runner, kSettingsTool, kSettingsArguments);
    input.inhibitors = successfulOutput(runner, kAssertionsTool, kAssertionsArguments);
    // 86400 seconds are 24 hours; both logs are cut at this same moment.
    const Date since = now - 86400.0;
    const std::optional<QString> powerLog = successfulOutput(runner, kShell, {QStringLiteral("-c"), kPowerLogScript});
    // A failed command stays absent, while a log with nothing recent becomes an empty string, so
    // the report can show the two differently.
    input.sleepWakeLog = powerLog ? std::optional(filterSleepWakeLog(*powerLog, since)) : std::nullopt;

    // The word after the script fills $0, so the two paths and the cut-off land in $1, $2 and $3.
    // Passed as arguments, the paths need no quoting. The `.1` file is read before the current
    // one.
    const std::optional<QString> ownLog = successfulOutput(runner, kShell,
        {QStringLiteral("-c"), kOwnLogScript, QStringLiteral("sh"), logFilePath + QStringLiteral(".1"), logFilePath, since.toIsoString()});
    // The script discards cat's errors and its status is that of tail, so missing files look like
    // a successful empty run. Blank output therefore leads to the fallback as well, and without a
    // callback the field stays absent.
    if (ownLog && !ownLog->trimmed().isEmpty())
        input.mirtelLog = ownLog;
    else
        input.mirtelLog = fallbackLog ? fallbackLog() : std::nullopt;
}

// Keeps the lines stamped at or after `since`. A line without a readable stamp shares the fate of
// the last stamped line above it, so a message of several lines stays whole; lines before the
// first stamp are dropped.
QString DiagnosticsReport::filterSleepWakeLog(const QString& text, Date since)
{
    static constexpr qsizetype kStampLength = 25;
    QStringList kept;
    bool follow = false;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const std::optional<Date> stamp = line.size() >= kStampLength ? parseStamp(line.left(kStampLength)) : std::nullopt;
        if (stamp)
            follow = *stamp >= since;
        // The views point into `text`, so a kept line is copied into a string of its own.
        if (follow)
            kept.append(line.toString());
    }
    return kept.join(u'\n');
}

QString DiagnosticsReport::processLogSection(const QStringList& lines)
{
    QString text = QStringLiteral("(the log store is unreadable — this launch only)\n");
    text += lines.join(u'\n');
    return text;
}

QString DiagnosticsReport::machineLines(const QList<std::pair<QString, QString>>& machine)
{
    QString text;
    for (const auto& [label, value] : machine)
        text += label + QStringLiteral(": ") + value + u'\n';
    return text;
}

QString DiagnosticsReport::build(const DiagnosticsInput& input, Date generatedAt)
{
    const QDateTime generated = generatedAt.toQDateTime();
    QString text = QStringLiteral("Mirtel diagnostics — ")
        + (generated.isValid() ? generated.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")) : QStringLiteral("?")) + u'\n';
    text += QStringLiteral("\n== Version ==\n");
    text += QStringLiteral("Mirtel: ") + input.appVersion + QStringLiteral(" (") + input.appBuild + QStringLiteral(")\n");
    text += machineLines(input.machine);

    text += QStringLiteral("\n== Settings (com.mirtel.app) ==\n");
    // An empty hash stands for a settings domain that is not there, so it gets the same note as a
    // failed command.
    if (input.defaults.isEmpty()) {
        text += kUnavailable;
    } else {
        QStringList keys = input.defaults.keys();
        // QHash returns its keys in arbitrary order; sorting them lets two reports be compared
        // line by line.
        std::sort(keys.begin(), keys.end());
        for (const QString& key : keys)
            text += key + QStringLiteral(" = ") + describeValue(input.defaults.value(key)) + u'\n';
    }

    text += QStringLiteral("\n== Live state ==\n");
    // Not sorted, unlike the settings: the list already carries the order it is meant to be read
    // in.
    for (const auto& [key, value] : input.state)
        text += key + QStringLiteral(": ") + value + u'\n';

    text += QStringLiteral("\n== logind settings (loginctl show-session) ==\n") + sectionBody(input.logindSettings);
    text += QStringLiteral("\n== Held inhibitors (systemd-inhibit --list) ==\n") + sectionBody(input.inhibitors);
    text += QStringLiteral("\n== This boot's sleep and wake lines (journal, 24 h) ==\n") + sectionBody(input.sleepWakeLog);
    text += QStringLiteral("\n== Mirtel log (subsystem com.mirtel, 24 h) ==\n") + sectionBody(input.mirtelLog);
    return text;
}

} // namespace quelvar
