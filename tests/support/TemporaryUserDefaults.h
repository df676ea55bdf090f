#pragma once

#include "foundation/UserDefaults.h"

#include <QTemporaryDir>

#include <memory>

namespace quelvar::test {

// A file-backed settings domain in its own temporary folder; reopen() reads the file again as a
// relaunch would, after the domain it replaces wrote what it still held. The domain writes through
// `writer`, so a test can count or fail its writes, across reopen() too.
class TemporaryUserDefaults {
public:
    explicit TemporaryUserDefaults(UserDefaults::FileWriter writer = UserDefaults::writeFileAtomically);

    UserDefaults& defaults() { return *m_defaults; }
    UserDefaults* operator->() { return m_defaults.get(); }
    QString filePath() const;
    QString folder() const { return m_folder.path(); }
    UserDefaults& reopen();

private:
    QTemporaryDir m_folder;
    UserDefaults::FileWriter m_writer;
    std::unique_ptr<UserDefaults> m_defaults;
};

} // namespace quelvar::test
