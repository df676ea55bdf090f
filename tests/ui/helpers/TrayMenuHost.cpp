// The status item with the program's menu on a real desktop session, for the tests that read the
// menu as a StatusNotifierItem panel reads it: the state object on the simulated machine, the menu
// attached to it as the program attaches it, and the tray host, driven by lines on standard input:
//
//     language <en|cs>        switches the program's language
//     start <seconds>         starts a session of that many seconds, as the menu's items do
//     stop                    ends it
//     profile <name>          starts the built-in profile of that name
//     settle                  lets what is under way run
//
// Each command is answered "done" once what it set off has run and the panel has been told of it
// (the menu's announcements settle for a moment, which passes on the simulated clock). "ready" is printed once the item
// is shown. It ends when its input ends. Run with QT_QPA_PLATFORM=xcb and DISPLAY set:
//
//     tray_menu_host --bus <address of the test's private bus>
//
// The bus is required: Qt's tray item registers on it, so the host never reaches the machine's
// session bus.

#include "MenuHarness.h"
#include "StdinCommands.h"
#include "models/Profile.h"
#include "models/RawStringEnum.h"
#include "ui/StatusBarController.h"
#include "ui/SystemTrayStatusItemHost.h"
#include "ui/TrayMenuBatch.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

using namespace quelvar;

namespace {

bool run(test::MenuHarness& harness, const QStringList& words)
{
    AppState& state = harness.state();
    if (words.size() == 2 && words[0] == QLatin1String("language")) {
        const std::optional<AppLanguage> language = fromRawValue<AppLanguage>(words[1]);
        if (!language)
            return false;
        state.setLanguage(*language);
        return true;
    }
    if (words.size() == 2 && words[0] == QLatin1String("start")) {
        bool ok = false;
        const double seconds = words[1].toDouble(&ok);
        if (!ok)
            return false;
        state.activateManualSession(Duration::custom(seconds), false);
        return true;
    }
    if (words.size() == 2 && words[0] == QLatin1String("profile")) {
        for (const Profile& profile : Profile::defaultProfiles()) {
            if (profile.name == words[1]) {
                state.activateProfile(profile);
                return true;
            }
        }
        return false;
    }
    if (words == QStringList{QStringLiteral("stop")}) {
        state.deactivateAll();
        return true;
    }
    // Only lets what is under way run (answered, as every command, once it has).
    if (words == QStringList{QStringLiteral("settle")})
        return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--bus") != 0 || argv[2][0] == '\0') {
        std::fputs("usage: tray_menu_host --bus <address>\n", stderr);
        return 2;
    }
    // Qt's tray item registers on the session bus it finds in the environment.
    qputenv("DBUS_SESSION_BUS_ADDRESS", argv[2]);
    qputenv("QUELVAR_TEST_HOST", "1");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    test::MenuHarness harness;
    harness.state().setLanguage(AppLanguage::en);
    QMenu menu;
    harness.builder->attach(menu, harness.f.sim.scheduler);
    SystemTrayStatusItemHost host;
    StatusBarController statusBar(harness.state(), host, nullptr);
    statusBar.setMenu(&menu);
    test::say("ready");

    const test::StdinCommands commands([&harness](const QStringList& words) {
        if (!run(harness, words)) {
            test::say("unknown command");
            return;
        }
        // What the command published reaches the menu on the event loop's next turn, and the
        // panel once the menu's announcements have settled.
        harness.f.settle();
        harness.f.advance(TrayMenuSettling::kSettleSeconds);
        harness.f.settle();
        test::say("done");
    });
    return app.exec();
}
