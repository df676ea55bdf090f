#pragma once

#include "platform/ProcessorLoad.h"

#include <QByteArray>

namespace quelvar {

// Processor ticks from the "cpu" line of procfs's `stat` file, the sum over all processors. Each
// counter is cut to its low 32 bits, so readers meet the wrap-around they must handle anyway.
// The processor count is the kernel's count of online processors.
class ProcStatProcessorLoad final : public ProcessorLoad {
public:
    // `procRoot` is where procfs is mounted; tests point it at a prepared folder.
    explicit ProcStatProcessorLoad(const QByteArray& procRoot = QByteArrayLiteral("/proc"));

    TicksReading ticks() const override;
    int activeProcessorCount() const override;

private:
    QByteArray m_statPath;
};

} // namespace quelvar
