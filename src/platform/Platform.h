#pragma once

namespace quelvar {

class Clock;
class Scheduler;
class ProcessIdentity;
class PowerAssertions;
class ProcessList;
class ProcessExitWatcher;
class RunningApplications;
class BoundedProcess;
class LifelineLauncher;
class ProcessSignaller;
class ProcessorLoad;
class NetworkInterfaces;
class PowerSources;
class RootPowerDomain;
class ThermalStateSource;
class WiFiClient;
class WiFiPathMonitor;
class LocationAuthorization;
class UrlOpener;
class ApplicationActivation;
class Screens;
class DisplayConfiguration;
class PowerManagerSwitches;
class AdministratorScripts;
class BundleResources;
class SystemSleep;
class UserNotifications;
class SoundLibrary;
class LowPowerModeState;

// Every operating-system service the program uses, as interfaces. Start-up builds one Platform
// (real adapters where Linux has the service, the simulated machine elsewhere) and injects it;
// tests inject the simulated platform. Nothing reaches an operating-system service another way.
// The pointers are not owned; whoever builds the Platform keeps the services alive.
struct Platform {
    Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    ProcessIdentity* identity = nullptr;
    PowerAssertions* powerAssertions = nullptr;
    ProcessList* processes = nullptr;
    ProcessExitWatcher* processExits = nullptr;
    RunningApplications* runningApplications = nullptr;
    BoundedProcess* boundedProcess = nullptr;
    LifelineLauncher* lifelines = nullptr;
    ProcessSignaller* processSignaller = nullptr;
    ProcessorLoad* processorLoad = nullptr;
    NetworkInterfaces* networkInterfaces = nullptr;
    PowerSources* powerSources = nullptr;
    RootPowerDomain* rootPowerDomain = nullptr;
    ThermalStateSource* thermalState = nullptr;
    WiFiClient* wifiClient = nullptr;
    WiFiPathMonitor* wifiPath = nullptr;
    LocationAuthorization* locationAuthorization = nullptr;
    UrlOpener* urlOpener = nullptr;
    ApplicationActivation* applicationActivation = nullptr;
    Screens* screens = nullptr;
    DisplayConfiguration* displayConfiguration = nullptr;
    PowerManagerSwitches* powerSwitches = nullptr;
    AdministratorScripts* administratorScripts = nullptr;
    BundleResources* bundleResources = nullptr;
    SystemSleep* systemSleep = nullptr;
    UserNotifications* notifications = nullptr;
    SoundLibrary* sounds = nullptr;
    LowPowerModeState* lowPowerMode = nullptr;
};

} // namespace quelvar
