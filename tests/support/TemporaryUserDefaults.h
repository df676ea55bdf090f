#pragma once

#include "foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <memory>

namespace quelvar::test {

// A file-backed settings domain in its own temporary folder; reopen() reads the file again as a
// relaunch would.
class TemporaryUserDefaults {
public:
    TemporaryUserDefaults();

    UserDefaults& defaults() { return *m_defaults; }
    UserDefaults* operator->() { return m_defaults.get(); }
    QString filePath() const;
    QString folder() const { return m_folder.path(); }
    UserDefaults& reopen();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;
};

} // namespace quelvar::test
