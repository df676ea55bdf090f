#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace quelvar {

// What other programs on the desktop may ask of the program: keep the machine awake, let it
// sleep, say whether it is kept awake, keep it awake while a running application runs, and which
// applications run. The program answers; a bus adaptor relays the requests.
class DesktopIntents {
public:
    struct Answer {
        // The localisation key of the answer's text, or of the refusal when `refused`.
        QString textKey;
        // Only the status request answers with a value.
        std::optional<bool> value;
        // The program cannot take requests (not started yet, or going away).
        bool refused = false;

        bool operator==(const Answer&) const = default;
    };

    struct App {
        QString id;
        QString name;

        bool operator==(const App&) const = default;
    };

    virtual ~DesktopIntents() = default;

    virtual Answer activate() = 0;
    virtual Answer deactivate() = 0;
    virtual Answer status() = 0;
    virtual Answer keepAwakeWhileAppRuns(const QString& appID) = 0;
    // The running applications whose name contains `text`, ignoring letter case; all of them for
    // an empty text.
    virtual QList<App> runningApps(const QString& text) = 0;
};

} // namespace quelvar
