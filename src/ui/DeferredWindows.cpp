#include "ui/DeferredWindows.h"

#include "platform/MemoryReclaim.h"

#include <utility>

namespace quelvar {

DeferredWindows::DeferredWindows(Maker make, TourDue tourDue, Scheduler* scheduler, MemoryReclaim* memory)
    : m_make(std::move(make))
    , m_tourDue(std::move(tourDue))
    , m_scheduler(scheduler)
    , m_memory(memory)
{
    observeRequests();
}

void DeferredWindows::observeRequests()
{
    NotificationCenter& center = NotificationCenter::shared();
    const auto observe = [&center](const char* name, std::function<void(const Notification&)> observer) {
        return NotificationObservation(center, center.addObserver(QString::fromLatin1(name), std::move(observer)));
    };
    m_settingsRequests = observe(WindowRequests::showSettings, [this](const Notification& request) { showSettings(request.userInfo); });
    m_customDurationRequests = observe(WindowRequests::showCustomDurationPicker, [this](const Notification&) { showCustomDurationPicker(); });
    m_tourRequests = observe(WindowRequests::showWelcomeTour, [this](const Notification&) { showTour(); });
}

DeferredWindows::~DeferredWindows() = default;

Windows* DeferredWindows::windows()
{
    if (!m_tried) {
        m_tried = true;
        // The windows observe the requests from now on; one under way reaches them from here.
        m_settingsRequests.reset();
        m_customDurationRequests.reset();
        m_tourRequests.reset();
        // Windows made anew use what a reclaim still due would hand back.
        m_reclaim.reset();
        // Only before the first making: the files the windows brought stay mapped after they go,
        // and must not count as the program's own the next time.
        if (m_memory && !m_mappedFilesNoted) {
            m_memory->noteMappedFiles();
            m_mappedFilesNoted = true;
        }
        if (m_make)
            m_windows = m_make();
        if (m_windows && m_onTourClose)
            m_windows->setOnTourClose(m_onTourClose);
        if (m_windows && m_scheduler) {
            m_idleSeen = false;
            m_idleCheck = TimerHandle(*m_scheduler,
                m_scheduler->scheduleRepeating(kIdleCheckInterval, [this] { checkIdle(); }, kIdleCheckInterval / 2));
        }
    }
    return m_windows.get();
}

void DeferredWindows::checkIdle()
{
    if (m_windows->isShowingAny()) {
        m_idleSeen = false;
        return;
    }
    // Closed at the last look too: for at least one interval.
    if (!std::exchange(m_idleSeen, true))
        return;
    m_idleCheck.reset();
    m_windows.reset();
    m_tried = false;
    observeRequests();
    // Objects their views left to delete later go on the next turns of the event loop, and would
    // read back in what a reclaim now handed back.
    if (m_memory) {
        MemoryReclaim* const memory = m_memory;
        m_reclaim = TimerHandle(*m_scheduler, m_scheduler->scheduleOnce(kReclaimDelay, [memory] { memory->reclaim(); }, kReclaimDelay / 2));
    }
}

bool DeferredWindows::isShowingAny() const
{
    return m_windows && m_windows->isShowingAny();
}

void DeferredWindows::showSettings(const QVariantMap& request)
{
    if (Windows* const made = windows())
        made->showSettings(request);
}

void DeferredWindows::showCustomDurationPicker()
{
    if (Windows* const made = windows())
        made->showCustomDurationPicker();
}

bool DeferredWindows::showTourIfNeeded(const QString& version)
{
    // A tour that is not due needs no window, and most starts have none.
    if (!m_windows && m_tourDue && !m_tourDue(version))
        return false;
    Windows* const made = windows();
    return made && made->showTourIfNeeded(version);
}

void DeferredWindows::showTour()
{
    if (Windows* const made = windows())
        made->showTour();
}

void DeferredWindows::setOnTourClose(std::function<void()> onClose)
{
    m_onTourClose = std::move(onClose);
    if (m_windows)
        m_windows->setOnTourClose(m_onTourClose);
}

void DeferredWindows::showHint(const QRect& anchor, std::function<void()> onDismiss)
{
    if (Windows* const made = windows())
        made->showHint(anchor, std::move(onDismiss));
}

void DeferredWindows::closeHint()
{
    // Without windows no hint is up.
    if (m_windows)
        m_windows->closeHint();
}

} // namespace quelvar
