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

    std::optional<QString> desktopFolder() const override { return m_desktop; }

    bool copyFile(const QString& from, const QString& to, QString& error) override
    {
        std::lock_guard lock(m_mutex);
        m_files.remove(to);
        if (m_copyError || !m_files.contains(from)) {
            error = m_copyError.value_or(QStringLiteral("No such file"));
            return false;
        }
        m_files.insert(to, m_files.value(from));
        return true;
    }

    void setFolderError(std::optional<QString> error) { m_folderError = std::move(error); }
    void setWriteError(std::optional<QString> error) { m_writeError = std::move(error); }
    void setCopyError(std::optional<QString> error) { m_copyError = std::move(error); }
    void setDesktopFolder(std::optional<QString> folder) { m_desktop = std::move(folder); }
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
    std::optional<QString> m_desktop = QStringLiteral("/home/user/Desktop");
};

} // namespace quelvar
