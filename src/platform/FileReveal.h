#pragma once

#include <QString>

namespace quelvar {

// Shows a file to the user in the desktop's file manager, selected. Best effort: the desktop may
// only open the file's folder. Main thread.
class FileReveal {
public:
    virtual ~FileReveal() = default;

    virtual void reveal(const QString& path) = 0;
};

} // namespace quelvar
