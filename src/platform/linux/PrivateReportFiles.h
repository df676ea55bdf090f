#pragma once

#include "foundation/AtomicFileWriter.h"
#include "platform/ReportFiles.h"

#include <QtGlobal>

#include <functional>

namespace quelvar {

// Report files on the local file system. The private folders live under "<base>/mirtel/", never
// in the shared temporary folder, where another local user could make the folder first or plant a
// symbolic link and so read or replace a report that holds every setting and the log. Every folder
// of that path made here is created owner-only (0700) and, when it exists already, must be a real
// folder (not a symbolic link) owned by `userId`; one of ours with wider permissions is narrowed.
// The copy the user attaches by hand goes where the desktop's own folder settings say (a Czech
// desktop's is "Plocha", and many desktops have none), else to the documents or the home folder.
class PrivateReportFiles final : public ReportFiles {
public:
    // The folder the desktop names for a kind of the user's folders ("DESKTOP", "DOCUMENTS");
    // empty when it cannot be told.
    using UserFolderLookup = std::function<QString(const QString& kind)>;

    // Files are written through `writer`; `home` is the user's home folder.
    PrivateReportFiles(QString base, UserFolderLookup userFolder, QString home, quint32 userId,
                       AtomicFileWriter writer = AtomicFileWriter());

    // $XDG_RUNTIME_DIR when it is set and absolute (owner-only and cleared at logout), else the
    // user's cache folder.
    static QString defaultBase();
    // What `xdg-user-dir <kind>` answers within two seconds; without that tool, or when it fails,
    // Qt's reading of the same folder settings.
    static QString xdgUserDir(const QString& kind);

    std::optional<QString> privateFolder(const QString& name, QString& error) override;
    bool writeFile(const QString& path, const QByteArray& contents, QString& error) override;
    QStringList lastingFolders() override;
    bool copyFile(const QString& from, const QString& to, QString& error) override;

private:
    bool ensureOwnFolder(const QString& path, QString& error) const;

    const QString m_base;
    const UserFolderLookup m_userFolder;
    const QString m_home;
    const quint32 m_userId;
    const AtomicFileWriter m_writer;
};

} // namespace quelvar
