// The parts of the tray menu that describe the machine rather than the session: the trusted Wi-Fi
// line, the sleep-consent warning, and the three live sections (sleep blockers, work, coding
// agents) with their in-place refresh.

#include "ui/MenuBuilder.h"

#include "core/AgentDetection.h"
#include "core/AppState.h"
#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "ui/MenuSymbols.h"
#include "ui/TrayMenuBatch.h"

#include <QAction>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quelvar {

namespace {

// The tag is how replaceSection finds a section's items again later. The anchor carries a
// different tag, so a refresh removes the items and leaves the anchor in place.
void tagAll(const QList<QAction*>& items, int tag)
{
    for (QAction* item : items)
        item->setProperty(MenuBuilder::kTagProperty, tag);
}

// The icon of a working process: the desktop theme's icon named after the program when there is
// one (most installed applications have one), else the icon of its file.
QIcon processIcon(const QString& file)
{
    // completeBaseName drops the directory and the last suffix, so "/opt/Foo.app" looks up "Foo"
    // and "/usr/bin/python3.11" looks up "python3".
    const QString program = QFileInfo(file).completeBaseName();
    if (!program.isEmpty() && QIcon::hasThemeIcon(program))
        return QIcon::fromTheme(program);
    static const QFileIconProvider provider;
    return provider.icon(QFileInfo(file));
}

} // namespace

// ---- Trusted Wi-Fi and consent ----------------------------------------------------------------

QString MenuBuilder::trustedWiFiStatusText() const
{
    // The copy keeps kind, trust and network name from one reading, so the text cannot mix two
    // states.
    const TrustedWiFiStatus status = m_state.trustedWiFiStatus();
    switch (status.kind()) {
    case TrustedWiFiStatus::Kind::connected:
        return status.trusted() ? L(QStringLiteral("menu.trusted_wifi_current_trusted"), status.ssid())
                                : L(QStringLiteral("menu.trusted_wifi_current_untrusted"), status.ssid());
    case TrustedWiFiStatus::Kind::ssidUnavailable:
        return L(QStringLiteral("menu.trusted_wifi_ssid_unavailable"));
    case TrustedWiFiStatus::Kind::wifiOff:
        return L(QStringLiteral("menu.trusted_wifi_off"));
    case TrustedWiFiStatus::Kind::locationDenied:
        return L(QStringLiteral("menu.trusted_wifi_location_denied"));
    case TrustedWiFiStatus::Kind::locationNotDetermined:
        return L(QStringLiteral("menu.trusted_wifi_location_needed"));
    case TrustedWiFiStatus::Kind::locationUnsupported:
        return L(QStringLiteral("menu.trusted_wifi_location_unsupported"));
    case TrustedWiFiStatus::Kind::unreadable:
        return L(QStringLiteral("menu.trusted_wifi_unreadable"));
    }
    // Reached only by a kind without a case above. The switch has no default label, so compilers
    // that check enum switches can point out a kind added later.
    return {};
}

// The line is marked so that refreshTrustedWiFiLine can retitle it in place. The permission item
// under it is chosen here, from the kind at fill time, and the retitling does not touch it: a
// change from denied to connected needs a rebuild to drop the item.
void MenuBuilder::addTrustedWiFiBlock(QMenu& menu)
{
    if (!m_state.trustedNetworkActivationEnabled())
        return;
    QAction* line = makeInfoItem(menu, trustedWiFiStatusText());
    line->setProperty(kLiveLineProperty, QStringLiteral("trustedWiFi"));
    menu.addAction(line);
    const TrustedWiFiStatus::Kind kind = m_state.trustedWiFiStatus().kind();
    if (kind == TrustedWiFiStatus::Kind::locationDenied) {
        menu.addAction(makeActionItem(menu, L(QStringLiteral("settings.trusted_networks.open_location_settings")),
                                      &MenuBuilder::locationPermissionAction));
    } else if (kind == TrustedWiFiStatus::Kind::locationNotDetermined) {
        menu.addAction(
            makeActionItem(menu, L(QStringLiteral("settings.trusted_networks.grant_permission")), &MenuBuilder::locationPermissionAction));
    }
    menu.addSeparator();
}

// The warning needs all three: the emergency feature on, a battery present, and a consent state
// other than granted. A state that is merely undecided therefore warns just as a refusal does.
void MenuBuilder::addAutomationConsentSection(QMenu& menu)
{
    if (!m_state.emergencyPowerEnabled() || !m_state.batteryState().hasBattery
        || m_state.automationConsent() == AutomationConsent::granted)
        return;
    menu.addAction(makeInfoItem(menu, L(QStringLiteral("menu.emergency_consent_missing")), QStringLiteral("exclamationmark.triangle")));
    menu.addAction(makeActionItem(menu, L(QStringLiteral("menu.emergency_consent_fix")), &MenuBuilder::emergencyConsentAction));
    menu.addSeparator();
}

// ---- Sleep blockers -----------------------------------------------------------------------------

void MenuBuilder::addSleepBlockerSection(QMenu& menu)
{
    // The list may be empty, but the anchor is added all the same; without it a later refresh
    // would have no place to put blockers that appear while the menu is open.
    addLiveSection(menu, kSleepBlockerAnchorTag, sleepBlockerItems(menu, m_state.sleepBlockers()));
}

// The hash maps a name to an index rather than a pointer, because appending to the list may move
// its elements. For the names a, b, b the groups are first a (1), b (2), and sorting turns them
// into b, a. Sorting invalidates the indexes, so it has to come after the last lookup.
QList<MenuBuilder::BlockerGroup> MenuBuilder::groupByProcess(const QList<SleepBlocker>& blockers)
{
    QList<BlockerGroup> groups;
    QHash<QString, qsizetype> indexByName;
    for (const SleepBlocker& blocker : blockers) {
        const QString name = blocker.displayName();
        const auto found = indexByName.constFind(name);
        if (found == indexByName.constEnd()) {
            indexByName.insert(name, groups.size());
            groups.append({name, 1, {blocker}});
        } else {
            BlockerGroup& group = groups[*found];
            ++group.count;
            group.members.append(blocker);
        }
    }
    // No two groups share a name, so count and then name settle every pair. The name comparison is
    // by code unit, not by locale: "Zed" comes before "apple".
    std::stable_sort(groups.begin(), groups.end(), [](const BlockerGroup& a, const BlockerGroup& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.name < b.name;
    });
    return groups;
}

QString MenuBuilder::blockerTooltip(const QList<SleepBlocker>& members)
{
    QStringList lines;
    for (qsizetype i = 0; i < std::min(members.size(), kListCap); ++i) {
        const SleepBlocker& member = members[i];
        // The assertion's type stands in when its holder gave it no name, so a line never ends
        // after the dash.
        const QString what = member.assertionName.isEmpty() ? member.assertionType : member.assertionName;
        lines.append(QStringLiteral("PID ") + QString::number(member.pid) + QStringLiteral(" \u2014 ") + what);
    }
    if (members.size() > kListCap)
        lines.append(L(QStringLiteral("menu.sleep_blockers_more"), members.size() - kListCap));
    return lines.join(QLatin1Char('\n'));
}

// An empty list yields nothing at all, so the sleep-now and terminate items are offered only while
// something blocks sleep. The returned items belong to the menu but are not in it yet; the caller
// has to add them or delete them.
QList<QAction*> MenuBuilder::sleepBlockerItems(QMenu& menu, const QList<SleepBlocker>& blockers)
{
    QList<QAction*> items;
    if (blockers.isEmpty())
        return items;
    items.append(makeSectionHeader(menu, L(QStringLiteral("menu.sleep_blockers"))));

    const QList<BlockerGroup> groups = groupByProcess(blockers);
    for (qsizetype i = 0; i < std::min(groups.size(), kListCap); ++i) {
        const BlockerGroup& group = groups[i];
        const QString title = group.count >= 2 ? group.name + QStringLiteral(" \u00D7") + QString::number(group.count) : group.name;
        QAction* line = makeInfoItem(menu, title, QStringLiteral("bolt.slash"));
        line->setToolTip(blockerTooltip(group.members));
        items.append(line);
    }
    // The remainder counts groups, not processes: 10 groups show 8 lines and a summary of 2,
    // however many members those two have.
    if (groups.size() > kListCap)
        items.append(makeInfoItem(menu, L(QStringLiteral("menu.sleep_blockers_more"), groups.size() - kListCap)));

    // A tray menu cannot swap an item while a modifier key is held (exported menus never see the
    // key), so the terminate item is listed under sleep now and marked as its alternate.
    QAction* sleepNow = makeActionItem(menu, L(QStringLiteral("menu.sleep_now")), &MenuBuilder::sleepNowAction);
    QAction* terminate = makeActionItem(menu, L(QStringLiteral("menu.terminate_blockers")), &MenuBuilder::terminateBlockersAction);
    // The property holds a plain pointer and owns nothing. Both items carry the same section tag
    // and are removed together, so the pointer is not left behind by a refresh.
    terminate->setProperty(kAlternateOfProperty, QVariant::fromValue(static_cast<QObject*>(sleepNow)));
    items.append(sleepNow);
    items.append(terminate);

    const AppState::SleepNowReadiness readiness = m_state.sleepNowReadiness();
    if (readiness != AppState::SleepNowReadiness::ready) {
        // Both stay listed but do nothing; the line under them says why.
        for (QAction* item : {sleepNow, terminate}) {
            // Disabling changes how the item is shown and whether it can be chosen; dropping its
            // connections to this builder also keeps an activation that arrives anyway from
            // reaching a handler here.
            item->disconnect(this);
            item->setEnabled(false);
        }
        // Every readiness other than ready and sendPending gets the sleep-disabled text, so a new
        // value needs its own branch here.
        const QString key = readiness == AppState::SleepNowReadiness::sendPending
            ? QStringLiteral("menu.sleep_now_unavailable.send_pending")
            : QStringLiteral("menu.sleep_now_unavailable.sleep_disabled");
        items.append(makeInfoItem(menu, L(key), QStringLiteral("exclamationmark.triangle")));
    }

    items.append(makeSeparator(menu));
    // Tagging comes last so that it covers the header, the summary, the reason line and the
    // separator too. An untagged item would survive replaceSection and pile up with each refresh.
    tagAll(items, kSleepBlockerItemTag);
    return items;
}

// ---- Work and agents ----------------------------------------------------------------------------

QString MenuBuilder::iconFileForProcess(const QString& path)
{
    // An executable inside an application bundle shows the bundle's icon.
    const qsizetype bundleEnd = path.indexOf(QStringLiteral(".app/"));
    if (bundleEnd < 0)
        return path;
    // "/Applications/Foo.app/Contents/MacOS/Foo" becomes "/Applications/Foo.app". The first match
    // wins, so a helper bundle nested in another application shows the outer one's icon.
    return path.left(bundleEnd) + QStringLiteral(".app");
}

QList<QAction*> MenuBuilder::workItems(QMenu& menu, const WorkTriggerStatus& status) const
{
    QList<QAction*> items;
    // While automation is paused the result is empty rather than unchanged, so a refresh clears a
    // section that was showing.
    if (isAutomationPaused())
        return items;

    switch (status.phase.kind()) {
    case WorkPhase::Kind::off:
    case WorkPhase::Kind::waiting:
        return items;
    case WorkPhase::Kind::working: {
        items.append(makeSectionHeader(menu, L(QStringLiteral("menu.working_now"))));
        const QList<WorkingProcess>& processes = status.sample.processes;
        for (qsizetype i = 0; i < std::min(processes.size(), kListCap); ++i) {
            QAction* line = makeInfoItem(menu, processes[i].name);
            const QString file = iconFileForProcess(processes[i].path);
            line->setIcon(processIcon(file));
            // A QIcon does not tell which file it was made from, so the file is recorded beside it
            // for whoever reads or compares the items.
            line->setProperty(kIconFileProperty, file);
            items.append(line);
        }
        if (processes.size() > kListCap)
            items.append(makeInfoItem(menu, L(QStringLiteral("menu.sleep_blockers_more"), processes.size() - kListCap)));
        const std::optional<double> upload = status.sample.uploadBytesPerSecond;
        // No reading and a slow upload both leave the line out; a rate of exactly 65536 shows it.
        // The text uses SI units, so that rate reads as 65.5 kB in an English locale.
        if (upload && *upload >= kUploadLineThreshold) {
            const QString rate = Localization::locale().formattedDataSize(static_cast<qint64>(*upload), 1, QLocale::DataSizeSIFormat);
            items.append(makeInfoItem(menu, L(QStringLiteral("menu.working_upload"), rate), QStringLiteral("arrow.up.circle")));
        }
        break;
    }
    case WorkPhase::Kind::grace: {
        // Minutes are rounded up and never fall below 1: 600 seconds give 10, 601 give 11, and an
        // expired or absent deadline gives 1. The title thus changes at most once a minute, and
        // refreshes in between find the section the same.
        const double secondsLeft = status.phase.graceUntil().value_or(m_clock.now()) - m_clock.now();
        const auto minutes = std::max<qint64>(1, static_cast<qint64>(std::ceil(secondsLeft / 60.0)));
        items.append(makeInfoItem(menu, L(QStringLiteral("menu.working_done"), Duration::formatMinutes(minutes)), QStringLiteral("hourglass")));
        break;
    }
    }
    items.append(makeSeparator(menu));
    tagAll(items, kWorkItemTag);
    return items;
}

// No cap is applied here, unlike in the other two lists: there is one line for each title that
// menuTitles returns.
QList<QAction*> MenuBuilder::agentItems(QMenu& menu, const QList<AgentProcess>& sessions) const
{
    QList<QAction*> items;
    if (isAutomationPaused() || sessions.isEmpty())
        return items;
    items.append(makeSectionHeader(menu, L(QStringLiteral("menu.agents_running"))));
    for (const QString& title : AgentDetection::menuTitles(sessions))
        items.append(makeInfoItem(menu, title, QStringLiteral("sparkles")));
    items.append(makeSeparator(menu));
    tagAll(items, kAgentItemTag);
    return items;
}

// ---- Refreshing an open menu ---------------------------------------------------------------------

void MenuBuilder::replaceSection(QMenu& menu, int anchorTag, int itemTag, const QList<QAction*>& items)
{
    // This is a copy of the menu's list, so the anchor iterator stays valid while items are
    // removed from the menu below.
    const QList<QAction*> current = menu.actions();
    const auto anchor = std::find_if(current.begin(), current.end(), [anchorTag](const QAction* a) { return tag(a) == anchorTag; });
    if (anchor == current.end()) {
        // This function takes over the new items. They are children of the menu without being
        // shown in it, so unless deleted here they would linger with every refresh that does not
        // use them.
        qDeleteAll(items);
        return;
    }
    QList<QAction*> shown;
    std::copy_if(current.begin(), current.end(), std::back_inserter(shown), [itemTag](const QAction* a) { return tag(a) == itemTag; });
    // An unchanged section is left as it is: a host that shows the menu redraws it at every change.
    if (sameItems(shown, items)) {
        qDeleteAll(items);
        return;
    }
    // The batch has to exist before the first removal and lasts until the function returns, so it
    // spans both the removals and the insertion.
    const TrayMenuBatch batch(menu);
    for (QAction* item : shown) {
        menu.removeAction(item);
        delete item;
    }
    // Insert before whatever now follows the anchor, so the new items keep their order.
    const QList<QAction*> remaining = menu.actions();
    const qsizetype anchorIndex = remaining.indexOf(*anchor);
    // With the anchor followed by two old items and Settings, removal leaves the anchor and
    // Settings, and the new items go before Settings. When the anchor is last, the null pointer
    // makes insertActions append.
    QAction* before = anchorIndex + 1 < remaining.size() ? remaining[anchorIndex + 1] : nullptr;
    menu.insertActions(before, items);
}

void MenuBuilder::refreshSleepBlockerSection(QMenu& menu, const QList<SleepBlocker>& blockers)
{
    // The new items are built in full before the comparison and thrown away if nothing changed. An
    // empty blocker list removes the section and leaves its anchor for the next refresh.
    replaceSection(menu, kSleepBlockerAnchorTag, kSleepBlockerItemTag, sleepBlockerItems(menu, blockers));
}

void MenuBuilder::refreshWorkSection(QMenu& menu, const WorkTriggerStatus& status) const
{
    replaceSection(menu, kWorkAnchorTag, kWorkItemTag, workItems(menu, status));
}

void MenuBuilder::refreshAgentSection(QMenu& menu, const QList<AgentProcess>& sessions) const
{
    replaceSection(menu, kAgentAnchorTag, kAgentItemTag, agentItems(menu, sessions));
}

void MenuBuilder::refreshActiveHeader(QMenu& menu) const
{
    // Without an active session there is no time left to show; the header is left alone, and
    // removing it is up to a rebuild.
    if (!m_state.isActive())
        return;
    for (QAction* item : menu.actions()) {
        if (item->property(kLiveLineProperty).toString() == QLatin1String("activeHeader"))
            item->setText(itemText(activeHeaderTitle()));
    }
}

void MenuBuilder::refreshTrustedWiFiLine(QMenu& menu) const
{
    if (!m_state.trustedNetworkActivationEnabled())
        return;
    // Network names can contain an ampersand, which QAction text would take as a mnemonic marker,
    // so the text goes through itemText before it is set.
    for (QAction* item : menu.actions()) {
        if (item->property(kLiveLineProperty).toString() == QLatin1String("trustedWiFi"))
            item->setText(itemText(trustedWiFiStatusText()));
    }
}

} // namespace quelvar
