#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelvar {

// The files of a bug report: a folder only this user can reach for the report, and folders that
// outlast the session for a copy the user attaches by hand. Each failing call gives the reason in
// `error`. Safe from any thread.
class ReportFiles {
public:
    virtual ~ReportFiles() = default;

    // The path of the private folder `name`, made when missing. Absent when it cannot be made, or
    // when what stands at its place is not a folder of this user's own.
    virtual std::optional<QString> privateFolder(const QString& name, QString& error) = 0;
    // Replaces the file at `path` with `contents` in one step.
    virtual bool writeFile(const QString& path, const QByteArray& contents, QString& error) = 0;
    // The folders a copy the user attaches by hand may go to, best first: the desktop folder the
    // desktop names, the user's documents, the home folder; only those that exist, each once. The
    // private folder may be emptied when the user logs out, these are not. May take a moment (it
    // may ask another program): not called on the main thread.
    virtual QStringList lastingFolders() = 0;
    // Copies the file `from` to `to`, first removing whatever stands at `to`.
    virtual bool copyFile(const QString& from, const QString& to, QString& error) = 0;
};

} // namespace quelvar
