#include "platform/linux/ProcfsProcessList.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quelvar {

namespace {

// Reads the start of a procfs file into `buffer`; returns the bytes read, or -1. Procfs produces
// the whole record on the first read, so one read holds the fields we need.
ssize_t readOnce(int fd, char* buffer, size_t size)
{
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// The whole of an open procfs file, up to `limit` bytes; closes it. Absent when `fd` is not open
// or the file cannot be read.
std::optional<QByteArray> readWhole(int fd, qsizetype limit)
{
    if (fd < 0)
        return std::nullopt;
    QByteArray content;
    char chunk[4096];
    bool failed = false;
    while (content.size() < limit) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        content.append(chunk, std::min<qsizetype>(n, limit - content.size()));
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    return content;
}

template <class T>
std::optional<T> parseNumber(std::string_view text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The kernel marks the link of an executable that was replaced or removed after start.
QByteArray withoutDeletedMark(QByteArray path)
{
    static constexpr std::string_view kDeleted = " (deleted)";
    if (path.endsWith(kDeleted.data()))
        path.chop(qsizetype(kDeleted.size()));
    return path;
}

std::optional<quint64> readBootTime(int rootFd)
{
    const QByteArray content = readWhole(::openat(rootFd, "stat", O_RDONLY | O_CLOEXEC), 1024 * 1024).value_or(QByteArray());
    for (const QByteArray& line : content.split('\n')) {
        if (line.startsWith("btime "))
            return parseNumber<quint64>(std::string_view(line.constData() + 6, size_t(line.size() - 6)));
    }
    return std::nullopt;
}

// The fields of a `stat` record read here, by the numbers the kernel documents.
constexpr int kParentField = 4;
constexpr int kFlagsField = 9;
constexpr int kUserTimeField = 14; // followed by the system time
constexpr int kSystemTimeField = 15;
constexpr int kStartTimeField = 22;
constexpr int kStartCodeField = 26;
constexpr int kEndCodeField = 27;
constexpr int kStartStackField = 28;

// The flag of a kernel thread in a `stat` record's flags.
constexpr quint64 kKernelThread = 0x00200000;

// The last field of a `stat` record that anything here reads: the start of the stack.
constexpr int kLastField = kStartStackField;

// The command name of a `stat` record, "pid (comm) state ppid …"; absent when the record has none.
// The name may itself hold spaces and parentheses, so it ends at the last closing parenthesis.
std::optional<QByteArray> commandName(std::string_view record)
{
    const size_t open = record.find('(');
    const size_t close = record.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    return QByteArray(record.data() + open + 1, qsizetype(close - open - 1));
}

// The fields 3..`last` of a `stat` record as texts, indexed by the field numbers the kernel
// documents (field 3, the state, is the first after the command name); absent when the record is
// cut short. Some fields between the ones read are signed (priority, nice), so only the fields a
// reader uses are parsed, by the reader.
std::optional<std::array<std::string_view, kLastField + 1>> statFields(std::string_view record, int last)
{
    Q_ASSERT(last <= kLastField);
    // The command name may itself hold spaces and parentheses, so it ends at the last ')'.
    const size_t close = record.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = record.substr(close + 1);
    std::array<std::string_view, kLastField + 1> fields{};
    for (int field = 3; field <= last; ++field) {
        const size_t begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(begin);
        const size_t end = std::min(rest.find_first_of(" \n"), rest.size());
        fields[size_t(field)] = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    return fields;
}

// The numeric fields `first`..`first + N - 1` of a `stat` record. Absent when the record is cut
// short or one of them is not a number.
template <size_t N>
std::optional<std::array<quint64, N>> statNumbers(std::string_view record, int first)
{
    const auto fields = statFields(record, first + int(N) - 1);
    if (!fields)
        return std::nullopt;
    std::array<quint64, N> numbers{};
    for (size_t i = 0; i < N; ++i) {
        const auto number = parseNumber<quint64>((*fields)[size_t(first) + i]);
        if (!number)
            return std::nullopt;
        numbers[i] = *number;
    }
    return numbers;
}

} // namespace

ProcfsProcessList::ProcfsProcessList(const QByteArray& procRoot)
    : m_rootFd(::open(procRoot.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_rootFd >= 0)
        m_bootTime = readBootTime(m_rootFd);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    m_ticksPerSecond = ticks > 0 ? quint64(ticks) : 0;
}

ProcfsProcessList::~ProcfsProcessList()
{
    if (m_rootFd >= 0)
        ::close(m_rootFd);
}

QList<qint32> ProcfsProcessList::allPIDs() const
{
    QList<qint32> pids;
    if (m_rootFd < 0)
        return pids;
    // A fresh open of the folder, so scans on several threads do not share a read position.
    const int fd = ::openat(m_rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return pids;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return pids;
    }
    pids.reserve(512);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        if (const auto pid = parseNumber<qint32>(entry->d_name); pid && *pid > 0)
            pids.append(*pid);
    }
    ::closedir(dir);
    return pids;
}

QList<ProcessList::Record> ProcfsProcessList::records() const
{
    QList<Record> result;
    const QList<qint32> pids = allPIDs();
    result.reserve(pids.size());
    char buffer[1024];
    for (const qint32 pid : pids) {
        const int fd = openEntry(pid, "stat");
        if (fd < 0)
            continue;
        const ssize_t length = readOnce(fd, buffer, sizeof buffer);
        ::close(fd);
        if (length <= 0)
            continue;
        if (auto record = parseRecord(pid, std::string_view(buffer, size_t(length))))
            result.append(std::move(*record));
    }
    return result;
}

std::optional<ProcessList::Record> ProcfsProcessList::parseRecord(qint32 pid, std::string_view text) const
{
    auto comm = commandName(text);
    if (!comm)
        return std::nullopt;
    const auto read = statFields(text, kLastField);
    if (!read)
        return std::nullopt;
    const auto& fields = *read;
    const auto number = [&fields](int field) { return parseNumber<quint64>(fields[size_t(field)]); };
    const auto parent = parseNumber<qint32>(fields[kParentField]);
    const auto flags = number(kFlagsField);
    const auto userTime = number(kUserTimeField);
    const auto systemTime = number(kSystemTimeField);
    const auto startTicks = number(kStartTimeField);
    const auto startCode = number(kStartCodeField);
    const auto endCode = number(kEndCodeField);
    const auto startStack = number(kStartStackField);
    if (!parent || !flags || !userTime || !systemTime || !startTicks || !startCode || !endCode || !startStack)
        return std::nullopt;

    Record record;
    record.pid = pid;
    record.parentPID = *parent;
    record.comm = std::move(*comm);
    record.kernelThread = (*flags & kKernelThread) != 0;
    record.cpuNanoseconds = nanoseconds(*userTime + *systemTime);
    record.startTime = startTimeMicroseconds(*startTicks);
    // A new program gets a new memory layout, placed anew by the loader: where its code and its
    // stack lie tells one program of a process from the next. Hidden from readers that may not
    // inspect the process, it then reads as the same fixed values, and only the name tells.
    record.programMark = *startCode ^ (*endCode * 0x9E3779B97F4A7C15ull) ^ (*startStack * 0xC2B2AE3D27D4EB4Full);
    return record;
}

std::optional<QByteArray> ProcfsProcessList::executablePath(qint32 pid) const
{
    return readLink(pid, "exe");
}

QByteArray ProcfsProcessList::processName(qint32 pid) const
{
    const auto path = executablePath(pid);
    if (!path)
        return {};
    return path->mid(path->lastIndexOf('/') + 1);
}

// One process's `stat` record with the effective user id it runs as.
struct ProcfsProcessList::StatRecord {
    char buffer[1024];
    size_t length = 0;
    quint32 uid = 0;

    std::string_view text() const { return {buffer, length}; }
};

std::optional<ProcfsProcessList::StatRecord> ProcfsProcessList::readStat(qint32 pid) const
{
    const int fd = openEntry(pid, "stat");
    if (fd < 0)
        return std::nullopt;
    std::optional<StatRecord> record(std::in_place);
    const ssize_t length = readOnce(fd, record->buffer, sizeof record->buffer);
    struct stat file {};
    std::optional<quint32> uid;
    if (length > 0 && ::fstat(fd, &file) == 0) {
        record->length = size_t(length);
        uid = effectiveUid(pid, fd, file.st_uid, record->text());
    }
    ::close(fd);
    if (!uid)
        return std::nullopt;
    record->uid = *uid;
    return record;
}

std::optional<quint32> ProcfsProcessList::effectiveUid(qint32 pid, int statFd, quint32 fileOwner, std::string_view record) const
{
    // A process's files belong to the user it runs as, except that the kernel hands those of a
    // process that is not dumpable to root, whoever it runs as: one that changed its user and
    // started no program since, a set-user-id program, one that made itself so. Only a root
    // owner can stand in for someone else, so only then is the status record read.
    if (fileOwner != 0)
        return fileOwner;
    // Kernel threads run as root; there is nothing to ask.
    if (const auto flags = statNumbers<1>(record, kFlagsField); flags && ((*flags)[0] & kKernelThread) != 0)
        return 0;
    const auto status = this->status(pid);
    if (!status)
        return std::nullopt;
    // The status record was found by id. It is this process's if the process was still there
    // after it was read, as an id is not handed out again while its process exists; a record
    // read through a descriptor of a process that ended fails.
    char byte = 0;
    if (::pread(statFd, &byte, 1, 0) != 1)
        return std::nullopt;
    return status->effectiveUid;
}

std::optional<ProcessList::KernelInfo> ProcfsProcessList::kernelInfo(qint32 pid) const
{
    const auto record = readStat(pid);
    if (!record)
        return std::nullopt;

    auto comm = commandName(record->text());
    if (!comm)
        return std::nullopt;
    const auto startTicks = statNumbers<1>(record->text(), kStartTimeField);
    if (!startTicks)
        return std::nullopt;

    KernelInfo info;
    info.uid = record->uid;
    info.comm = std::move(*comm);
    info.startTime = startTimeMicroseconds((*startTicks)[0]);
    return info;
}

std::optional<ProcessList::CpuTime> ProcfsProcessList::cpuTime(qint32 pid) const
{
    if (m_ticksPerSecond == 0)
        return std::nullopt;
    const auto record = readStat(pid);
    if (!record)
        return std::nullopt;

    const auto times = statNumbers<2>(record->text(), kUserTimeField);
    if (!times)
        return std::nullopt;
    return CpuTime{record->uid, nanoseconds((*times)[0] + (*times)[1])};
}

quint64 ProcfsProcessList::nanoseconds(quint64 ticks) const
{
    if (m_ticksPerSecond == 0)
        return 0;
    constexpr quint64 kNano = 1'000'000'000;
    return ticks / m_ticksPerSecond * kNano + ticks % m_ticksPerSecond * kNano / m_ticksPerSecond;
}

quint64 ProcfsProcessList::startTimeMicroseconds(quint64 ticksSinceBoot) const
{
    if (!m_bootTime || m_ticksPerSecond == 0)
        return 0;
    constexpr quint64 kMicro = 1'000'000;
    return *m_bootTime * kMicro + ticksSinceBoot / m_ticksPerSecond * kMicro
        + ticksSinceBoot % m_ticksPerSecond * kMicro / m_ticksPerSecond;
}

ProcessList::SignalProbe ProcfsProcessList::probeSignal(qint32 pid) const
{
    if (pid < 1)
        return SignalProbe::noSuchProcess;
    if (::kill(pid, 0) == 0)
        return SignalProbe::succeeded;
    return errno == EPERM ? SignalProbe::permissionDenied : SignalProbe::noSuchProcess;
}

std::optional<QByteArray> ProcfsProcessList::readLink(qint32 pid, const char* name) const
{
    if (m_rootFd < 0 || pid < 1)
        return std::nullopt;
    char link[48];
    std::snprintf(link, sizeof link, "%d/%s", pid, name);
    char target[4096];
    const ssize_t n = ::readlinkat(m_rootFd, link, target, sizeof target);
    if (n < 1)
        return std::nullopt;
    return withoutDeletedMark(QByteArray(target, n));
}

namespace {

// The status file writes a newline or a backslash in the name as "\n" or "\\"; every other
// byte stands as it is.
QByteArray unescapedStatusName(std::string_view text)
{
    QByteArray name;
    name.reserve(qsizetype(text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
            name.append(text[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            name.append(text[i]);
        }
    }
    return name;
}

// The first whitespace-separated word of `text` after skipping `skip` words.
std::string_view word(std::string_view text, int skip)
{
    for (int i = 0;; ++i) {
        const size_t begin = text.find_first_not_of(" \t");
        if (begin == std::string_view::npos)
            return {};
        text.remove_prefix(begin);
        const size_t end = std::min(text.find_first_of(" \t"), text.size());
        if (i == skip)
            return text.substr(0, end);
        text.remove_prefix(end);
    }
}

} // namespace

int ProcfsProcessList::openEntry(qint32 pid, const char* name) const
{
    if (m_rootFd < 0 || pid < 1)
        return -1;
    char file[48];
    std::snprintf(file, sizeof file, "%d/%s", pid, name);
    return ::openat(m_rootFd, file, O_RDONLY | O_CLOEXEC);
}

std::optional<ProcessList::Status> ProcfsProcessList::status(qint32 pid) const
{
    const int fd = openEntry(pid, "status");
    if (fd < 0)
        return std::nullopt;
    // The lines we need (Name, PPid, Uid) come first in the record.
    char buffer[1024];
    const ssize_t length = readOnce(fd, buffer, sizeof buffer);
    ::close(fd);
    if (length <= 0)
        return std::nullopt;

    std::optional<QByteArray> name;
    std::optional<qint32> parent;
    std::optional<quint32> uid;
    std::string_view rest(buffer, size_t(length));
    while (!rest.empty() && !(name && parent && uid)) {
        const size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            break; // a line cut off by the buffer is not trusted
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        const std::string_view value = line.substr(colon + 1);
        if (key == "Name") // one tab, then the name, which may itself begin with white space
            name = unescapedStatusName(value.substr(value.starts_with('\t') ? 1 : 0));
        else if (key == "PPid")
            parent = parseNumber<qint32>(word(value, 0));
        else if (key == "Uid") // real, effective, saved, file system
            uid = parseNumber<quint32>(word(value, 1));
    }
    if (!name || !parent || !uid)
        return std::nullopt;
    return Status{*uid, *parent, *name};
}

std::optional<QByteArray> ProcfsProcessList::workingDirectory(qint32 pid) const
{
    return readLink(pid, "cwd");
}

std::optional<QByteArray> ProcfsProcessList::argumentRecord(qint32 pid) const
{
    // Far beyond any command line an agent is started with; a longer one is judged by its start.
    constexpr qsizetype kLimit = 256 * 1024;
    const auto arguments = readWhole(openEntry(pid, "cmdline"), kLimit);
    if (!arguments || arguments->isEmpty())
        return std::nullopt;

    // cmdline is the arguments, each followed by a NUL; a process that rewrote its arguments may
    // leave the last one without it.
    qint32 count = qint32(arguments->count('\0'));
    if (!arguments->endsWith('\0'))
        ++count;
    const quint32 littleEndian = qToLittleEndian(quint32(count));
    QByteArray record(reinterpret_cast<const char*>(&littleEndian), sizeof littleEndian);
    record += executablePath(pid).value_or(QByteArray());
    record += '\0';
    record += *arguments;
    return record;
}

} // namespace quelvar
