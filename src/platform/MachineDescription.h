#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace quelvar {

// What machine and system the program runs on, as a bug report names them. Safe from any thread.
class MachineDescription {
public:
    virtual ~MachineDescription() = default;

    // The machine and its system the way the system itself describes them, in the order a report
    // shows them: (label, value), for example ("Kernel", "6.1.0-13-amd64"). A fact the machine
    // does not give reads "?".
    virtual QList<std::pair<QString, QString>> facts() const = 0;
};

} // namespace quelvar
