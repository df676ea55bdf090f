#pragma once

#include "platform/BoundedProcess.h"

#include <QList>
#include <QMap>

#include <mutex>

namespace quelvar {

// Simulated command-line tools: each command answers what the test scripted for it, and every run
// is recorded. A command nobody scripted answers absent, as a tool that could not be started.
// Safe to use from any thread, as the real runner is.
class SimBoundedProcess final : public BoundedProcess {
public:
    struct Call {
        QString path;
        QStringList arguments;
        double timeout = 0;

        bool operator==(const Call&) const = default;
    };

    // What runs of exactly this path and these arguments answer from now on.
    void setResult(const QString& path, const QStringList& arguments, std::optional<Result> result);

    std::optional<Result> run(const QString& path, const QStringList& arguments, double timeout) override;

    QList<Call> calls() const;

private:
    mutable std::mutex m_mutex;
    QMap<QStringList, std::optional<Result>> m_results; // keyed by the path followed by the arguments
    QList<Call> m_calls;
};

} // namespace quelvar
