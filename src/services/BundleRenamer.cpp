/*
 * The checks come first and change nothing. After them the login item is removed, the bundle moved
 * and the relaunch helper started, in that order, and a failure undoes the earlier steps where it
 * can. A stored flag remembers that the login item was removed; it outlives the process and is
 * cleared only once registering has worked.
 */
#include "services/BundleRenamer.h"

#include "foundation/Logger.h"
#include "foundation/UserDefaults.h"
#include "platform/DetachedLauncher.h"
#include "services/LoginItemService.h"


namespace quelvar {

namespace {

const Logger& logger()
{
    static const Logger instance(QStringLiteral("BundleRename"));
    return instance;
}

QString reregisterKey()
{
    return QString::fromLatin1(LoginItemService::kReregisterKey);
}

// The parent folder of `path` (no trailing slash), and the last component.
std::pair<QString, QString> splitPath(QString path)
{
    // "/Applications/Mirtel.app/" gives "/Applications" and "Mirtel.app". The size test keeps a
    // lone "/" from being cut to nothing.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {QString(), path};
    return {path.left(slash), path.mid(slash + 1)};
}

} // namespace

bool BundleRenamer::renameAndRelaunchIfNeeded(LoginItemService& loginItems, UserDefaults& defaults, const QString& bundlePath,
                                              const QString& currentName, const Effects& effects)
{
    const auto [parent, name] = splitPath(bundlePath);
    if (name != QLatin1StringView(kOldName))
        return false;
    // Run from a randomised read-only copy the system made: a move there changes nothing.
    if (bundlePath.contains(QLatin1StringView("/AppTranslocation/")))
        return false;
    const QString target = parent + u'/' + currentName;
    // Nothing existing is overwritten. This also stops the case where currentName equals the old
    // name, since the target is then the bundle itself.
    if (effects.fileExists(target))
        return false;
    // A bundle directly under the root has an empty parent, which stands for "/".
    if (!effects.isWritable(parent.isEmpty() ? QStringLiteral("/") : parent))
        return false;

    // Read before the item is removed, because the failure paths below need the earlier state.
    const bool wasEnabled = loginItems.isEnabled();
    if (wasEnabled) {
        // A failure here is repaired by the re-registration the flag asks for.
        loginItems.unregisterItem();
        // Set before the move, so that if the process ends midway the next launch still finds it.
        defaults.setBool(reregisterKey(), true);
    }

    if (const std::optional<QString> error = effects.move(bundlePath, target)) {
        logger().error("Keeping %{public}s: move failed: %{public}s", kOldName, *error);
        if (wasEnabled)
            restoreLoginItemIfNeeded(loginItems, defaults);
        return false;
    }

    if (const std::optional<QString> error = effects.launchHelper(target)) {
        logger().error("Relaunch helper failed: %{public}s", *error);
        // move() returns an error text, so a true condition means the bundle is still at the
        // target. The flag is left set for the next start from there.
        if (effects.move(target, bundlePath)) {
            logger().error("Moving back failed too; quitting without a relaunch");
            return true;
        }
        if (wasEnabled)
            restoreLoginItemIfNeeded(loginItems, defaults);
        return false;
    }

    logger().info("Moved to %{public}s; quitting for the relaunch", target);
    return true;
}

void BundleRenamer::restoreLoginItemIfNeeded(LoginItemService& loginItems, UserDefaults& defaults)
{
    restoreLoginItemIfNeeded(defaults, [&loginItems] { return loginItems.registerItem(); });
}

void BundleRenamer::restoreLoginItemIfNeeded(UserDefaults& defaults, const std::function<std::optional<QString>()>& enable)
{
    // A flag that was never stored counts as false, so an ordinary start does nothing here.
    if (!defaults.boolValue(reregisterKey()).value_or(false))
        return;
    if (const std::optional<QString> error = enable()) {
        // The flag stays, so the next launch tries again.
        logger().error("Re-registering launch at login failed: %{public}s", *error);
        return;
    }
    defaults.remove(reregisterKey());
}

QStringList BundleRenamer::relaunchHelperArguments(qint64 pid, const QString& target)
{
    // After the script, "sh" becomes $0, the pid $1 and the target $2. Passed this way, spaces or
    // quotes in the path are not parsed as shell code. `kill -0` sends no signal and only tests
    // whether the process exists, here every 0.2 seconds.
    return {QStringLiteral("-c"), QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$2\""),
            QStringLiteral("sh"), QString::number(pid), target};
}

std::optional<QString> BundleRenamer::launchRelaunchHelper(DetachedLauncher& launcher, qint64 pid, const QString& target)
{
    return launcher.launchDetached(QStringLiteral("/bin/sh"), relaunchHelperArguments(pid, target));
}

} // namespace quelvar
