/*
 * Sends ShowItems without blocking and opens the containing folder through the UrlOpener if the
 * bus is not connected or the call ends in an error. The opener is held by reference, so it must
 * outlive this object.
 */
#include "platform/linux/FileManagerReveal.h"

#include "platform/UrlOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace quelvar {

namespace {
// A file manager that takes longer than 5 seconds counts as failed, and the folder opens.
constexpr int kCallTimeoutMs = 5000;
}

FileManagerReveal::FileManagerReveal(QDBusConnection sessionBus, UrlOpener& folderOpener, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(sessionBus))
    , m_folderOpener(folderOpener)
{
}

void FileManagerReveal::reveal(const QString& path)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    if (!m_bus.isConnected()) {
        m_folderOpener.openURL(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    // The folder is captured by value, as reveal() has returned by then; with this object as
    // context, nothing runs once it is destroyed.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError()) {
            m_log.info("No file manager shows the file (%{public}s); opening its folder", finished->error().message());
            m_folderOpener.openURL(folder);
        }
    });
}

} // namespace quelvar
