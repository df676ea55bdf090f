#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace quelvar {

// Runs a short-lived command-line tool and hands back how it ended and what it wrote to its
// standard output, with three guarantees: the call never blocks longer than the time-out plus a
// short drain, the captured output never grows past `outputCeiling` bytes, and a child that
// overstays is ended together with everything it started. The child's standard input is empty
// and its standard error is discarded. Blocks the calling thread; safe to call from any thread.
class BoundedProcess {
public:
    static constexpr qsizetype outputCeiling = 1048576;

    struct Result {
        // The exit code, or the number of the signal that killed the child.
        qint32 status = 0;
        // Everything written to standard output, decoded as UTF-8 with invalid sequences replaced.
        QString output;

        bool operator==(const Result&) const = default;
    };

    virtual ~BoundedProcess() = default;

    // `path` is an absolute path to the executable (never looked up on PATH); `arguments` follow
    // the program name; `timeout` is in seconds. Absent when the tool could not be started, did
    // not exit in time, exited without its output reaching end-of-file, or wrote past the
    // ceiling: callers treat that as a read that failed.
    virtual std::optional<Result> run(const QString& path, const QStringList& arguments, double timeout) = 0;
};

} // namespace quelvar
