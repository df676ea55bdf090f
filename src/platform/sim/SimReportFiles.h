/*
 * Keeps a map from full path to contents, so reports can be written and copied without touching
 * the disk. The overridden operations take the mutex and, where a failure is scripted, hand its
 * text back through `error`. Writes and copies share the one map, and files() returns a snapshot
 * of it. privateFolder only builds a path; no write or copy checks that its folder exists.
 */
#pragma once

#include "platform/ReportFiles.h"

#include <QMap>

#include <mutex>

namespace quelvar {

// Files held in memory. A test makes the folder, the writes or the copies fail.
class SimReportFiles final : public ReportFiles {
public:
    std::optional<QString> privateFolder(const QString& name, QString& error) override
    {
        std::lock_guard lock(m_mutex);
        if (m_folderError) {
            error = *m_folderError;
            return std::nullopt;
        }
        return QStringLiteral("/run/user/501/mirtel/") + name;
    }

    bool writeFile(const QString& path, const QByteArray& contents, QString& error) override
    {
        std::lock_guard lock(m_mutex);
        if (m_writeError) {
            error = *m_writeError;
            return false;
        }
        m_files.insert(path, contents);
        return true;
    }

    QStringList lastingFolders() override
    {
        std::lock_guard lock(m_mutex);
        return m_lastingFolders;
    }

    bool copyFile(const QString& from, const QString& to, QString& error) override
    {
        std::lock_guard lock(m_mutex);
        // The old target goes before the outcome is known, so a failed copy leaves no file at
        // `to`.
        m_files.remove(to);
        // The folder is all of `to` before its last slash: "/home/user/Desktop/r.txt" looks up
        // "/home/user/Desktop". Only an exact match counts, so an entry for "/home/user" leaves
        // that copy to m_copyError.
        const std::optional<QString> copyError = m_copyErrors.value(to.section(u'/', 0, -2), m_copyError);
        if (copyError || !m_files.contains(from)) {
            // A scripted error wins over a missing source.
            error = copyError.value_or(QStringLiteral("No such file"));
            return false;
        }
        m_files.insert(to, m_files.value(from));
        return true;
    }

    void setFolderError(std::optional<QString> error) { m_folderError = std::move(error); }
    void setWriteError(std::optional<QString> error) { m_writeError = std::move(error); }
    void setCopyError(std::optional<QString> error) { m_copyError = std::move(error); }
    // A copy into `folder` fails with `error`, whatever setCopyError says.
    void setCopyError(const QString& folder, const QString& error) { m_copyErrors.insert(folder, error); }
    void setLastingFolders(QStringList folders) { m_lastingFolders = std::move(folders); }
    QMap<QString, QByteArray> files() const
    {
        std::lock_guard lock(m_mutex);
        return m_files;
    }

private:
    mutable std::mutex m_mutex;
    QMap<QString, QByteArray> m_files;
    std::optional<QString> m_folderError;
    std::optional<QString> m_writeError;
    std::optional<QString> m_copyError;
    QMap<QString, std::optional<QString>> m_copyErrors;
    QStringList m_lastingFolders{QStringLiteral("/home/user/Desktop"), QStringLiteral("/home/user")};
};

} // namespace quelvar
