#pragma once

#include <QStringList>

#include <memory>
#include <tuple>
#include <type_traits>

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
class UserIdleTime;
class LoginItems;
class MachineDescription;
class MailComposer;
class FileReveal;
class ReportFiles;
class DetachedLauncher;
class SoftwareUpdater;
class PanelAppearance;
class MemoryReclaim;
class TrayPresence;

// Every operating-system service the program uses, as interfaces. Start-up builds one Platform
// (real adapters where Linux has the service, the simulated machine elsewhere) with `assembled`,
// checks that nothing is missing, and injects it; tests inject the simulated platform or fill the
// few services they need. Nothing reaches an operating-system service another way. The pointers
// are not owned; whoever builds the Platform keeps the services alive.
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
    UserIdleTime* userIdleTime = nullptr;
    LoginItems* loginItems = nullptr;
    MachineDescription* machineDescription = nullptr;
    MailComposer* mailComposer = nullptr;
    FileReveal* fileReveal = nullptr;
    ReportFiles* reportFiles = nullptr;
    DetachedLauncher* detachedLauncher = nullptr;
    SoftwareUpdater* softwareUpdater = nullptr;
    PanelAppearance* panelAppearance = nullptr;
    MemoryReclaim* memoryReclaim = nullptr;
    TrayPresence* trayPresence = nullptr;

    // The platform made of `parts`: each part fills every interface it implements (one object may
    // be several services, as a process table that also watches exits). Two parts implementing
    // one interface, or a part implementing none, do not compile; an interface that no part
    // implements stays missing.
    template <class... Parts>
    static Platform assembled(Parts&... parts);

    // The names of the interfaces that are missing, in the order above; empty when none is.
    QStringList missingInterfaces() const;
};

namespace platform_detail {

// One interface of the platform: where it is held and its name.
template <class I>
struct Slot {
    using Interface = I;
    I* Platform::*member;
    const char* name;
};
template <class I>
Slot(I* Platform::*, const char*) -> Slot<I>;

inline constexpr std::tuple kSlots{
    Slot{&Platform::clock, "clock"},
    Slot{&Platform::scheduler, "scheduler"},
    Slot{&Platform::identity, "identity"},
    Slot{&Platform::powerAssertions, "powerAssertions"},
    Slot{&Platform::processes, "processes"},
    Slot{&Platform::processExits, "processExits"},
    Slot{&Platform::runningApplications, "runningApplications"},
    Slot{&Platform::boundedProcess, "boundedProcess"},
    Slot{&Platform::lifelines, "lifelines"},
    Slot{&Platform::processSignaller, "processSignaller"},
    Slot{&Platform::processorLoad, "processorLoad"},
    Slot{&Platform::networkInterfaces, "networkInterfaces"},
    Slot{&Platform::powerSources, "powerSources"},
    Slot{&Platform::rootPowerDomain, "rootPowerDomain"},
    Slot{&Platform::thermalState, "thermalState"},
    Slot{&Platform::wifiClient, "wifiClient"},
    Slot{&Platform::wifiPath, "wifiPath"},
    Slot{&Platform::locationAuthorization, "locationAuthorization"},
    Slot{&Platform::urlOpener, "urlOpener"},
    Slot{&Platform::applicationActivation, "applicationActivation"},
    Slot{&Platform::screens, "screens"},
    Slot{&Platform::displayConfiguration, "displayConfiguration"},
    Slot{&Platform::powerSwitches, "powerSwitches"},
    Slot{&Platform::administratorScripts, "administratorScripts"},
    Slot{&Platform::bundleResources, "bundleResources"},
    Slot{&Platform::systemSleep, "systemSleep"},
    Slot{&Platform::notifications, "notifications"},
    Slot{&Platform::sounds, "sounds"},
    Slot{&Platform::lowPowerMode, "lowPowerMode"},
    Slot{&Platform::userIdleTime, "userIdleTime"},
    Slot{&Platform::loginItems, "loginItems"},
    Slot{&Platform::machineDescription, "machineDescription"},
    Slot{&Platform::mailComposer, "mailComposer"},
    Slot{&Platform::fileReveal, "fileReveal"},
    Slot{&Platform::reportFiles, "reportFiles"},
    Slot{&Platform::detachedLauncher, "detachedLauncher"},
    Slot{&Platform::softwareUpdater, "softwareUpdater"},
    Slot{&Platform::panelAppearance, "panelAppearance"},
    Slot{&Platform::memoryReclaim, "memoryReclaim"},
    Slot{&Platform::trayPresence, "trayPresence"},
};
static_assert(std::tuple_size_v<decltype(kSlots)> * sizeof(void*) == sizeof(Platform),
    "every interface of Platform has its slot");

template <class Part, class I>
constexpr bool implements = std::is_convertible_v<Part*, I*>;

template <class Part>
constexpr bool implementsAny = std::apply(
    [](const auto&... slot) { return (implements<Part, typename std::remove_cvref_t<decltype(slot)>::Interface> || ...); }, kSlots);

template <class I, class... Parts>
void fill(Platform& platform, const Slot<I>& slot, Parts&... parts)
{
    static_assert((int(implements<Parts, I>) + ... + 0) <= 1, "two parts implement the same interface");
    (
        [&] {
            if constexpr (implements<Parts, I>)
                platform.*slot.member = std::addressof(parts);
        }(),
        ...);
}

} // namespace platform_detail

template <class... Parts>
Platform Platform::assembled(Parts&... parts)
{
    static_assert((platform_detail::implementsAny<Parts> && ...), "every part implements an interface of the platform");
    Platform platform;
    std::apply([&](const auto&... slot) { (platform_detail::fill(platform, slot, parts...), ...); }, platform_detail::kSlots);
    return platform;
}

} // namespace quelvar
