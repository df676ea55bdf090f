#pragma once

#include "platform/DisplayConfiguration.h"

#include <QList>

#include <atomic>
#include <mutex>
#include <optional>

namespace quelvar {

// The display server's arrangement as tests set it: online displays in order, each in a mirror
// set or not. reconfigure() calls every registered callback on the calling thread, as the display
// server does around a change. Readable and reconfigurable from any thread.
class SimDisplayConfiguration final : public DisplayConfiguration {
public:
    struct Display {
        DisplayId id = 0;
        bool inMirrorSet = false;
    };

    bool isReported() const override { return m_reported; }
    QList<DisplayId> onlineDisplays(quint32 maxDisplays) const override;
    bool isInMirrorSet(DisplayId display) const override;
    void registerReconfigurationCallback(ReconfigurationCallback callback, void* userInfo) override;
    void removeReconfigurationCallback(ReconfigurationCallback callback, void* userInfo) override;

    // Whether mirror sets count as reported by the system; they do unless switched off, as for a
    // system that has none.
    void setReported(bool reported) { m_reported = reported; }
    // Changes the arrangement without calling anyone.
    void setDisplays(const QList<Display>& displays);
    // Calls every registered callback with this display and these flags.
    void reconfigure(DisplayId display, quint32 flags);

    int registrationCount() const;
    // The limit of the latest onlineDisplays() call; absent before any.
    std::optional<quint32> lastRequestedMaximum() const;
    // Displays whose mirror membership was asked, in order.
    QList<DisplayId> mirrorQueries() const;

private:
    struct Registration {
        ReconfigurationCallback callback;
        void* userInfo;
    };

    // Recursive, so a callback may read the arrangement while it is being called.
    mutable std::recursive_mutex m_mutex;
    QList<Display> m_displays;
    QList<Registration> m_registrations;
    mutable std::optional<quint32> m_lastMaximum;
    mutable QList<DisplayId> m_mirrorQueries;
    std::atomic<bool> m_reported = true;
};

} // namespace quelvar
