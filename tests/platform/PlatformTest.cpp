/*
 * Checks how a platform is put together from parts and how it reports the interfaces left unset.
 * The simulated platform must come out complete, with pointers to its own parts; platforms built
 * from fewer parts, or with one pointer cleared, must list what is absent by name.
 */
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

class PlatformTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void assemblesEveryInterfaceAPartImplements()
    {
        SimPlatform sim;
        const Platform& platform = sim.platform();
        QCOMPARE(platform.missingInterfaces(), QStringList());
        QCOMPARE(platform.clock, &sim.clock);
        // One part may be several services.
        QCOMPARE(platform.processes, &sim.processes);
        QCOMPARE(platform.processExits, &sim.processes);
        QCOMPARE(platform.bundleResources, &sim.bundleResources);
    }

    // Start-up refuses a platform that misses an interface, naming it.
    void namesWhatIsMissing()
    {
        SimPlatform sim;
        // Three parts fill four interfaces, since the processes part also serves processExits, so
        // 36 of 40 names remain. The lists are compared in order, so a reordered report fails too.
        QCOMPARE(Platform::assembled(sim.clock, sim.processes, sim.screens).missingInterfaces(),
            QStringList({"scheduler", "identity", "powerAssertions", "runningApplications", "boundedProcess",
                "lifelines", "processSignaller", "processorLoad", "networkInterfaces", "powerSources",
                "rootPowerDomain", "thermalState", "wifiClient", "wifiPath", "locationAuthorization", "urlOpener",
                "applicationActivation", "displayConfiguration", "powerSwitches", "administratorScripts",
                "bundleResources", "systemSleep", "notifications", "sounds", "lowPowerMode", "userIdleTime",
                "loginItems", "machineDescription", "mailComposer", "fileReveal", "reportFiles", "detachedLauncher",
                "softwareUpdater", "panelAppearance", "memoryReclaim", "trayPresence"}));

        // A local copy, so that clearing a pointer leaves the simulated platform as it was.
        Platform platform = sim.platform();
        platform.wifiPath = nullptr;
        QCOMPARE(platform.missingInterfaces(), QStringList{"wifiPath"});
        // With nothing set, the 36 names above and the four filled there are all missing.
        QCOMPARE(Platform().missingInterfaces().size(), 40);
    }
};

QUELVAR_TEST(PlatformTest);
#include "PlatformTest.moc"
