/*
 * Each call to ticks() opens the stat file anew, reads its start once and hands those bytes to
 * parseCpuLine, which yields four numbers or nothing. A failed reading carries an error number:
 * that of the open or read, or EINVAL when the text does not parse.
 */
#include "platform/linux/ProcStatProcessorLoad.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace quelvar {

namespace {

// The first four numbers after "cpu ": user, nice, system and idle ticks.
std::optional<std::array<quint64, 4>> parseCpuLine(std::string_view text)
{
    static constexpr std::string_view kPrefix = "cpu ";
    // The space in the prefix keeps out per-processor lines such as "cpu0 ".
    if (text.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    const char* position = text.data() + kPrefix.size();
    const char* const end = text.data() + text.size();
    std::array<quint64, 4> numbers{};
    for (quint64& number : numbers) {
        while (position < end && *position == ' ')
            ++position;
        const auto [next, error] = std::from_chars(position, end, number);
        // A number must end at a space, a newline or the end of the text, so "12x" is refused.
        // Only spaces are skipped, so a line with three numbers fails at its newline instead of
        // borrowing from the next line.
        if (error != std::errc() || next == position || (next < end && *next != ' ' && *next != '\n'))
            return std::nullopt;
        position = next;
    }
    return numbers;
}

} // namespace

ProcStatProcessorLoad::ProcStatProcessorLoad(const QByteArray& procRoot)
    : m_statPath(procRoot + "/stat")
{
}

ProcessorLoad::TicksReading ProcStatProcessorLoad::ticks() const
{
    const int fd = ::open(m_statPath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, errno};
    // The "cpu" line comes first; one read of the start of the file holds it.
    char buffer[512];
    ssize_t length = -1;
    do {
        length = ::read(fd, buffer, sizeof buffer);
    } while (length < 0 && errno == EINTR);
    // Saved first, as close() may overwrite errno.
    const int readError = errno;
    ::close(fd);
    if (length < 0)
        return {std::nullopt, readError};

    const auto numbers = parseCpuLine(std::string_view(buffer, size_t(length)));
    if (!numbers)
        return {std::nullopt, EINVAL};
    // Keeps the value modulo 2^32: 4294967301 becomes 5.
    const auto low32 = [](quint64 value) { return static_cast<quint32>(value); };
    return {Ticks{low32((*numbers)[0]), low32((*numbers)[1]), low32((*numbers)[2]), low32((*numbers)[3])}, 0};
}

int ProcStatProcessorLoad::activeProcessorCount() const
{
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 0;
}

} // namespace quelvar
