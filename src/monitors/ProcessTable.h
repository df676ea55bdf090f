#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quelvar {

class ProcessList;

// The kernel's process list as the scanning monitors read it. Keeps no state; callable from any
// thread.
class ProcessTable {
public:
    explicit ProcessTable(const ProcessList& processes);

    // Absent when the process is gone or its executable cannot be read.
    std::optional<QString> executablePath(qint32 pid) const;

private:
    const ProcessList* m_processes;
};

} // namespace quelvar
