/*
 * Reads the power manager's assertion table and turns it into a list of sleep blockers sorted by
 * pid. currentBlockers() fetches the table, assertionsByProcess() checks its shape and unpacks it,
 * and blockers() filters the records, applies the caps and adds what the process list knows of
 * each holder. Names pass through sanitize() before they enter the result. Nothing is cached
 * between reads, so each call reflects the table as it was fetched.
 */
#include "monitors/SleepBlockerMonitor.h"

#include "foundation/IntegerConversion.h"
#include "foundation/Logger.h"
#include "monitors/MonitorText.h"
#include "platform/PowerAssertions.h"
#include "platform/ProcessIdentity.h"
#include "platform/ProcessList.h"

#include <algorithm>

namespace quelvar {

namespace {

// The integer value of a number of the table (booleans count, as the power manager's numbers
// include them); absent for anything that is not a number.
std::optional<qint64> integerValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    // Unsigned values beyond the signed range wrap: the largest 64-bit value becomes -1.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return static_cast<qint64>(value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: {
        // Truncated like an integer conversion; values no integer can hold read as 0.
        return IntegerConversion::truncated(value.toDouble()).value_or(0);
    }
    default:
        return std::nullopt;
    }
}

// Accepts either of Qt's string-keyed containers and returns a map, so the later steps handle one
// type. Anything else is absent, which makes the caller reject the table.
std::optional<QVariantMap> recordValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap();
    if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return map;
    }
    return std::nullopt;
}

// A missing key gives an invalid variant, so it reads as empty just like a value that is not a
// string; numbers are not converted.
QString stringValue(const QVariantMap& record, const QString& key)
{
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

SleepBlockerMonitor::SleepBlockerMonitor(PowerAssertions& powerAssertions, const ProcessList& processes, const ProcessIdentity& identity)
    : m_powerAssertions(&powerAssertions)
    , m_processes(&processes)
    , m_identity(&identity)
{
}

const Logger& SleepBlockerMonitor::logger()
{
    static const Logger instance(QStringLiteral("SleepBlockers"));
    return instance;
}

const QSet<QString>& SleepBlockerMonitor::sleepBlockingTypes()
{
    static const QSet<QString> types{
        QString::fromLatin1(PowerAssertions::kPreventUserIdleSystemSleep),
        QString::fromLatin1(PowerAssertions::kPreventSystemSleep),
        QString::fromLatin1(PowerAssertions::kNoIdleSleep),
    };
    return types;
}

// Removes control and format characters and line and paragraph separators, then limits the length
// in user-perceived characters. The ellipsis comes on top of the limit: were it 5, "abcdefg" would
// become "abcde…". Format characters include the zero-width joiner, so a joined emoji falls apart
// into its members.
QString SleepBlockerMonitor::sanitize(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t scalar = unit.unicode();
        qsizetype units = 1;
        // A character beyond U+FFFF takes two code units and has to be classified as a whole:
        // U+1F600 is stored as D83D DE00, and either half alone would only report the surrogate
        // category.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(unit, text.at(i + 1));
            units = 2;
        } else if (unit.isSurrogate()) {
            // Half a pair is no character at all.
            continue;
        }
        switch (QChar::category(scalar)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            break;
        default:
            kept.append(QStringView(text).mid(i, units));
        }
        // The loop adds one itself, so a pair moves on by two in all.
        i += units - 1;
    }
    // Fewer code units than the limit means fewer characters too.
    if (kept.size() <= kTextCharacterLimit)
        return kept;
    // A character may take several code units, so a text over the limit in units can still be
    // within it in characters; the cut then falls at the end and no ellipsis is added.
    const qsizetype cut = MonitorText::prefixLength(kept, kTextCharacterLimit);
    if (cut == kept.size())
        return kept;
    kept.truncate(cut);
    kept.append(QChar(0x2026));
    return kept;
}

QString SleepBlockerMonitor::processName(qint32 pid) const
{
    const QByteArray name = m_processes->processName(pid);
    return name.isEmpty() ? QString() : sanitize(MonitorText::fromKernelBytes(name));
}

// User, command name and start time come from a single kernel read, so they belong to the same
// process even if the pid is reused later.
std::optional<SleepBlockerMonitor::ProcInfo> SleepBlockerMonitor::procInfo(qint32 pid) const
{
    const auto info = m_processes->kernelInfo(pid);
    if (!info)
        return std::nullopt;
    return ProcInfo{info->uid, sanitize(MonitorText::fromKernelBytes(info->comm)), info->startTime};
}

// All or nothing: one key that is not a number, or one record that is not a map, rejects the whole
// table instead of giving a partial list. An empty table is valid and gives an empty list.
std::optional<SleepBlockerMonitor::AssertionsByProcess> SleepBlockerMonitor::assertionsByProcess(const QVariant& table)
{
    // Checked first because QVariant::value() returns a default-constructed table on a type it
    // cannot convert, which would look like a table without assertions.
    if (table.metaType() != QMetaType::fromType<AssertionTable>())
        return std::nullopt;
    AssertionsByProcess result;
    for (const auto& [key, value] : table.value<AssertionTable>()) {
        const auto number = integerValue(key);
        if (!number || value.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        ProcessAssertions entry{*number, {}};
        for (const QVariant& item : value.toList()) {
            auto converted = recordValue(item);
            if (!converted)
                return std::nullopt;
            entry.records.append(std::move(*converted));
        }
        result.append(std::move(entry));
    }
    return result;
}

QList<SleepBlocker> SleepBlockerMonitor::blockers(const AssertionsByProcess& table, qint32 ownPID, quint32 ownUID) const
{
    static const QString kType = QStringLiteral("AssertType");
    static const QString kLevel = QStringLiteral("AssertLevel");
    static const QString kName = QStringLiteral("AssertName");

    // Sorting a copy first makes the holder cap keep the lowest process numbers, whatever order
    // the table came in. Being stable, it leaves entries with equal numbers in table order.
    AssertionsByProcess ordered = table;
    std::stable_sort(ordered.begin(), ordered.end(), [](const ProcessAssertions& a, const ProcessAssertions& b) {
        return a.processNumber < b.processNumber;
    });

    // Asked once a read: the limit is the process table's, the same for every holder.
    const qsizetype commNameLimit = m_processes->commandNameLimit();
    QList<SleepBlocker> result;
    int holders = 0;
    bool truncated = false;
    for (const ProcessAssertions& entry : std::as_const(ordered)) {
        const auto pid = static_cast<qint32>(entry.processNumber);
        if (pid == ownPID)
            continue;
        // Only processes that contributed a record count as holders, so those without a blocking
        // assertion use up none of the cap.
        if (holders >= kHolderCap) {
            truncated = true;
            break;
        }
        int counted = 0;
        // Looked up at the process's first counted record, then reused for the others.
        std::optional<std::pair<QString, std::optional<ProcInfo>>> holder;
        for (const QVariantMap& record : entry.records) {
            if (record.isEmpty())
                continue;
            const QVariant type = record.value(kType);
            if (type.typeId() != QMetaType::QString || !sleepBlockingTypes().contains(type.toString()))
                continue;
            // Only a numeric level other than kLevelOn excludes a record; one whose level is
            // missing or not a number is kept.
            if (const auto level = integerValue(record.value(kLevel)); level && static_cast<quint32>(*level) != PowerAssertions::kLevelOn)
                continue;
            // Tested after the filters, so skipped records do not count towards the cap.
            if (counted >= kRecordsPerProcessCap)
                break;
            if (!holder)
                holder.emplace(processName(pid), procInfo(pid));
            const std::optional<ProcInfo>& info = holder->second;
            // When the kernel record cannot be read, the holder is listed as not owned by the
            // current user, with no command name and a start time of 0.
            result.append(SleepBlocker{
                pid,
                holder->first,
                type.toString(),
                sanitize(stringValue(record, kName)),
                info && info->uid == ownUID,
                info ? info->comm : QString(),
                info ? info->startTime : 0,
                commNameLimit,
            });
            ++counted;
        }
        if (counted > 0)
            ++holders;
    }
    if (truncated)
        logger().error("assertion table hit the %ld holder cap — the list below is truncated", kHolderCap);

    // The first sort compared the table's wide numbers, while rows carry them narrowed to 32 bits:
    // 4294967301 becomes 5 but was placed after 10. Sorting again orders the rows by the pid they
    // show and keeps each process's records in table order.
    std::stable_sort(result.begin(), result.end(), [](const SleepBlocker& a, const SleepBlocker& b) { return a.pid < b.pid; });
    return result;
}

// An empty list means either that nothing blocks sleep or that the read failed; only the log tells
// the two apart.
QList<SleepBlocker> SleepBlockerMonitor::currentBlockers() const
{
    std::optional<QVariant> table;
    const PowerAssertions::ReturnCode code = m_powerAssertions->copyAssertionsByProcess(table);
    if (code == PowerAssertions::kSuccess && table && table->isValid()) {
        // A table of an unexpected shape falls through to the same error path as a failed call.
        if (const auto byProcess = assertionsByProcess(*table))
            return blockers(*byProcess, static_cast<qint32>(m_identity->pid()), m_identity->userId());
    }
    logger().error("%s failed: %s", m_powerAssertions->callNames().copyByProcess, m_powerAssertions->describeFailure(code));
    return {};
}

} // namespace quelvar
