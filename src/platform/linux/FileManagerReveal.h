#pragma once

#include "foundation/Logger.h"
#include "platform/FileReveal.h"

#include <QDBusConnection>
#include <QObject>

namespace quelvar {

class UrlOpener;

// Asks the file manager on the session bus (org.freedesktop.FileManager1.ShowItems) to show the
// file selected. When no file manager answers, the file's folder is opened with the desktop's
// handler for folders instead.
class FileManagerReveal final : public QObject, public FileReveal {
    Q_OBJECT
public:
    FileManagerReveal(QDBusConnection sessionBus, UrlOpener& folderOpener, QObject* parent = nullptr);

    void reveal(const QString& path) override;

private:
    QDBusConnection m_bus;
    UrlOpener& m_folderOpener;
    Logger m_log{QStringLiteral("BugReport")};
};

} // namespace quelvar
