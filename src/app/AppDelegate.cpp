#include "app/AppDelegate.h"

#include "Version.h"
#include "foundation/LogFile.h"
#include "foundation/ProcessInfo.h"
#include "foundation/ProcessLogBuffer.h"
#include "foundation/UserDefaults.h"
#include "monitors/DisplayMonitor.h"
#include "monitors/MirroringMonitor.h"
#include "monitors/WiFiNetworkMonitor.h"
#include "platform/DetachedLauncher.h"
#include "platform/ProcessIdentity.h"
#include "services/BugReportService.h"
#include "services/BundleRenamer.h"
#include "services/LoginItemService.h"
#include "services/UpdaterService.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quelvar {

AppDelegate::AppDelegate(const Platform& platform, const ProcessLogBuffer* processLog)
    : m_platform(platform)
    , m_processLog(processLog)
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    m_log.info("Quelvar %{public}s started (pid %{public}ld)", kVersion, m_platform.identity->pid());

    m_loginItemService = std::make_shared<LoginItemService>(UserDefaults::standard(), *m_platform.loginItems);
    if (!ProcessInfo::isXCTestHost() && renameBundleIfNeeded()) {
        QCoreApplication::quit();
        return;
    }
    BundleRenamer::restoreLoginItemIfNeeded(*m_loginItemService, UserDefaults::standard());

    m_wifiMonitor = std::make_unique<WiFiNetworkMonitor>(*m_platform.wifiClient, *m_platform.wifiPath,
        *m_platform.locationAuthorization, *m_platform.applicationActivation, *m_platform.urlOpener);
    m_displayMonitor = std::make_unique<DisplayMonitor>(*m_platform.screens);
    m_mirroringMonitor = std::make_unique<MirroringMonitor>(*m_platform.displayConfiguration);
    // The first reading is reported (and logged) once its receiver is connected.
    m_wifiMonitor->refresh();

    m_updaterService = std::make_unique<UpdaterService>(*m_platform.softwareUpdater);
    BugReportService::Options reportOptions;
    reportOptions.appVersion = QString::fromLatin1(kVersion);
    reportOptions.appBuild = QString::fromLatin1(kVersion);
    reportOptions.logFilePath = LogFile::defaultPath();
    if (const ProcessLogBuffer* processLog = m_processLog)
        reportOptions.processLog = [processLog] { return processLog->lines(); };
    m_bugReportService = std::make_unique<BugReportService>(m_platform, UserDefaults::standard(), reportOptions);
}

bool AppDelegate::renameBundleIfNeeded()
{
    // The program here is one executable, whose path never ends in the old bundle name: the
    // renamer looks and leaves it alone. Its effects are real all the same.
    const QString executable = m_platform.identity->executablePath();
    const QString currentName = QFileInfo(executable).fileName() + QStringLiteral(".app");
    DetachedLauncher& launcher = *m_platform.detachedLauncher;
    const qint64 pid = m_platform.identity->pid();
    const BundleRenamer::Effects effects{
        [](const QString& path) { return QFileInfo::exists(path); },
        [](const QString& path) { return QFileInfo(path).isWritable(); },
        [](const QString& from, const QString& to) -> std::optional<QString> {
            if (QDir().rename(from, to))
                return std::nullopt;
            return QStringLiteral("cannot move %1 to %2").arg(from, to);
        },
        [&launcher, pid](const QString& target) { return BundleRenamer::launchRelaunchHelper(launcher, pid, target); },
    };
    return BundleRenamer::renameAndRelaunchIfNeeded(*m_loginItemService, UserDefaults::standard(), executable, currentName, effects);
}

void AppDelegate::applicationWillTerminate()
{
    m_log.info("Quelvar is terminating");
    // Settings are written at the end of an event-loop turn, and the loop takes no more turns.
    UserDefaults::standard().flush();
}

} // namespace quelvar
