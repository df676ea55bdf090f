#pragma once

#include "foundation/NotificationCenter.h"
#include "foundation/Scheduler.h"
#include "ui/Windows.h"

#include <functional>
#include <memory>

namespace quelvar {

class MemoryReclaim;

// The windows as the program holds them from start-up on: a stand-in that makes the real ones
// (with their views and the libraries behind them) on the first request that needs a window, then
// hands every request on. Until then it answers the window requests (WindowRequests) itself, and
// asks whether a tour is due without making anything. When the windows cannot be made, the maker
// has said why; the program goes on without windows and later requests do nothing.
//
// Given a scheduler, it lets the windows go (their engine, its threads and what their views hold)
// once none has been open for about a minute, and makes them anew on the next request; the
// module they came from stays loaded. Given a memory reclaim, it notes the files mapped before
// the windows are first made and, a few seconds after each time it lets them go (when what their
// views left to delete later is gone too), hands back the memory pages that came with them (their
// libraries stay mapped for the next time) and the allocator's free memory. Main thread only.
class DeferredWindows final : public Windows {
public:
    using Maker = std::function<std::unique_ptr<Windows>()>;
    // Whether a tour is due for a version, asked without a view.
    using TourDue = std::function<bool(const QString& version)>;

    // How often made windows are looked at; two looks in a row that find none open let them go.
    static constexpr double kIdleCheckInterval = 30.0;
    // From letting the windows go to handing back their memory.
    static constexpr double kReclaimDelay = 5.0;

    DeferredWindows(Maker make, TourDue tourDue, Scheduler* scheduler = nullptr, MemoryReclaim* memory = nullptr);
    ~DeferredWindows() override;

    // The real windows; null until the first request that needs one, and after a failed attempt.
    Windows* made() const { return m_windows.get(); }

    void showSettings(const QVariantMap& request = {}) override;
    void showCustomDurationPicker() override;
    bool showTourIfNeeded(const QString& version) override;
    void showTour() override;
    void setOnTourClose(std::function<void()> onClose) override;
    void showHint(const QRect& anchor, std::function<void()> onDismiss) override;
    void closeHint() override;
    bool isShowingAny() const override;

private:
    // The real windows, made on the first call; null when they cannot be made.
    Windows* windows();
    // The stand-in answers the requests while no windows are made.
    void observeRequests();
    void checkIdle();

    Maker m_make;
    TourDue m_tourDue;
    Scheduler* m_scheduler;
    MemoryReclaim* m_memory;
    TimerHandle m_idleCheck;
    TimerHandle m_reclaim;
    bool m_idleSeen = false;
    bool m_tried = false;
    bool m_mappedFilesNoted = false;
    std::unique_ptr<Windows> m_windows;
    std::function<void()> m_onTourClose;
    // Dropped once the windows are made: they observe the requests themselves.
    NotificationObservation m_settingsRequests;
    NotificationObservation m_customDurationRequests;
    NotificationObservation m_tourRequests;
};

} // namespace quelvar
