#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace quelvar {

class AppState;
class BugReportService;
class RootPowerDomain;
struct WorkTriggerStatus;

// Sends a bug report with the state object's live state: the entry point of the menu's and the
// settings sidebar's "report a bug". Main thread.
class BugReporter {
public:
    // What the live state shows beside the state object's own values, which the state object
    // does not publish: the start-up wiring hands over the same lid reading it installs there.
    struct Readings {
        // Whether closing the lid puts the machine to sleep; unset reads "unknown".
        std::function<bool()> clamshellCausesSleep;
        // Where the sleep-disable flag is read; null reads "unknown".
        RootPowerDomain* rootPowerDomain = nullptr;
    };

    BugReporter(const AppState& state, BugReportService& service, Readings readings);

    // Gathers the report and offers it by mail; returns at once.
    void sendBugReport();

    // The nine "Live state" lines of the report, in their order. The lines are labelled by what
    // they hold, not by any one system's name for it: the report's own sections show what
    // this system's tools say.
    static QList<std::pair<QString, QString>> diagnosticsState(const AppState& state, const Readings& readings);
    static QString describe(const WorkTriggerStatus& status);

private:
    const AppState& m_state;
    BugReportService& m_service;
    Readings m_readings;
};

} // namespace quelvar
