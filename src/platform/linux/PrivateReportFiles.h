#pragma once

#include "foundation/AtomicFileWriter.h"
#include "platform/ReportFiles.h"

#include <QtGlobal>

namespace quelvar {

// Report files on the local file system. The private folders live under "<base>/mirtel/", never
// in the shared temporary folder, where another local user could make the folder first or plant a
// symbolic link and so read or replace a report that holds every setting and the log. Every folder
// of that path made here is created owner-only (0700) and, when it exists already, must be a real
// folder (not a symbolic link) owned by `userId`; one of ours with wider permissions is narrowed.
class PrivateReportFiles final : public ReportFiles {
public:
    // Files are written through `writer`.
    PrivateReportFiles(QString base, QString desktop, quint32 userId, AtomicFileWriter writer = AtomicFileWriter());

    // $XDG_RUNTIME_DIR when it is set and absolute (owner-only and cleared at logout), else the
    // user's cache folder.
    static QString defaultBase();
    // The desktop folder the user's folder settings name.
    static QString defaultDesktop();

    std::optional<QString> privateFolder(const QString& name, QString& error) override;
    bool writeFile(const QString& path, const QByteArray& contents, QString& error) override;
    std::optional<QString> desktopFolder() const override;
    bool copyFile(const QString& from, const QString& to, QString& error) override;

private:
    bool ensureOwnFolder(const QString& path, QString& error) const;

    const QString m_base;
    const QString m_desktop;
    const quint32 m_userId;
    const AtomicFileWriter m_writer;
};

} // namespace quelvar
