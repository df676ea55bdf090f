#pragma once

#include "core/AppState.h"
#include "core/EmergencyPowerController.h"
#include "core/EmergencyWorkRunner.h"
#include "monitors/SleepBlockerMonitorProtocol.h"
#include "monitors/WiFiNetworkMonitorProtocol.h"
#include "services/BlockerTerminating.h"
#include "services/EmergencySleepServiceProtocol.h"
#include "support/AppStateFixture.h"
#include "ui/MenuBuilder.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

#include <memory>

namespace quelvar::test {

// The machine the menu reads, beside the state object: a sleep-blocker table, the sleep consent
// and the Wi-Fi monitor, each counting how often it was read.
struct MenuMachine final : SleepBlockerMonitorProtocol, EmergencySleepServiceProtocol, BlockerTerminating, WiFiNetworkMonitorProtocol {
    QList<SleepBlocker> blockers;
    qint32 consent = 0;
    mutable int blockerReads = 0;
    int consentReads = 0;
    int wifiRefreshes = 0;
    int locationRequests = 0;
    int interactiveSleeps = 0;
    int consentQuestions = 0; // reads that may ask the user

    QList<SleepBlocker> currentBlockers() const override
    {
        ++blockerReads;
        return blockers;
    }
    qint32 consentStatus(bool askUserIfNeeded) override
    {
        ++consentReads;
        if (askUserIfNeeded)
            ++consentQuestions;
        return consent;
    }
    std::optional<UnattendedSleepObstacle> unattendedSleepObstacle() override { return std::nullopt; }
    std::optional<bool> sleepNow(bool interactive, std::function<bool()>, std::function<void(std::optional<bool>)>) override
    {
        interactiveSleeps += interactive ? 1 : 0;
        return false;
    }
    bool runInteractiveSleep() override
    {
        ++interactiveSleeps;
        return false;
    }
    std::optional<bool> runUnattendedSleep(std::function<bool()>, std::function<void(std::optional<bool>)>) override { return false; }
    void openAutomationSettings() override {}
    bool isSleepRequestInFlight() const override { return false; }
    void setOnUnattendedSendStalled(std::function<void()>) override {}
    QList<qint32> terminate(const QList<SleepBlocker>&) override { return {}; }

    WiFiNetworkState currentState() const override { return {}; }
    void setOnStateChanged(std::function<void(const WiFiNetworkState&)>) override {}
    void requestLocationPermission() override { ++locationRequests; }
    void refresh() override { ++wifiRefreshes; }
};

// The state object on the simulated machine with everything the menu reaches wired in, reads
// answered at once, and the menu's outside actions counted.
struct MenuHarness {
    AppStateFixture f;
    MenuMachine machine;
    QStringList calls; // the outside actions, by name, in order
    bool canCheckForUpdates = true;
    std::unique_ptr<MenuBuilder> builder;

    MenuHarness()
    {
        AppState& state = f.build();
        state.emergencyPower().consentWork = EmergencyWorkRunner::inlined();
        state.emergencyPower().blockerWork = EmergencyWorkRunner::inlined();
        state.emergencyPower().interactiveSleepWork = EmergencyWorkRunner::inlined();
        state.emergencyPower().work = EmergencyWorkRunner::inlined();
        state.attachEmergencyPower(machine, machine, machine);
        state.attachWiFiMonitor(machine);
        state.setProfiles({});
        builder = std::make_unique<MenuBuilder>(state, f.sim.clock, actions());
    }

    MenuActions actions()
    {
        MenuActions a;
        a.bringToFront = [this] { calls.append(QStringLiteral("front")); };
        a.showAbout = [this] { calls.append(QStringLiteral("about")); };
        a.sendBugReport = [this] { calls.append(QStringLiteral("bug")); };
        a.checkForUpdates = [this] { calls.append(QStringLiteral("updates")); };
        a.canCheckForUpdates = [this] { return canCheckForUpdates; };
        a.quit = [this] { calls.append(QStringLiteral("quit")); };
        a.menuOpenChanged = [this](bool open) { calls.append(open ? QStringLiteral("open") : QStringLiteral("closed")); };
        return a;
    }

    AppState& state() { return f.state(); }
};

// One line per item, in order: "---" for a separator, "#<tag>" for a hidden anchor, else the
// text, then " {symbol}", " (disabled)", " [on]" (checked) and " >" (a submenu) as they apply.
inline QStringList describe(const QMenu& menu)
{
    QStringList lines;
    for (const QAction* item : menu.actions()) {
        if (item->isSeparator()) {
            lines.append(QStringLiteral("---"));
            continue;
        }
        if (!item->isVisible()) {
            lines.append(QLatin1Char('#') + QString::number(MenuBuilder::tag(item)));
            continue;
        }
        QString line = item->text();
        const QString symbol = item->property(MenuBuilder::kSymbolProperty).toString();
        if (!symbol.isEmpty())
            line += QStringLiteral(" {") + symbol + QLatin1Char('}');
        if (!item->isEnabled())
            line += QStringLiteral(" (disabled)");
        if (item->isChecked())
            line += QStringLiteral(" [on]");
        if (item->menu())
            line += QStringLiteral(" >");
        lines.append(line);
    }
    return lines;
}

// The first item titled `text`, searched through the submenus too; null when there is none.
inline QAction* findItem(const QMenu& menu, const QString& text)
{
    for (QAction* item : menu.actions()) {
        if (item->text() == text)
            return item;
        if (item->menu()) {
            if (QAction* inner = findItem(*item->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

inline QMenu* submenu(const QMenu& menu, const QString& text)
{
    QAction* item = findItem(menu, text);
    return item ? item->menu() : nullptr;
}

} // namespace quelvar::test
