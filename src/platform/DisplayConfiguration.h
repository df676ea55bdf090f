#pragma once

#include <QList>

namespace quelvar {

// The display server's view of the online displays: their ids, mirror sets, and the
// reconfiguration callback it calls around every change of the arrangement.
class DisplayConfiguration {
public:
    using DisplayId = quint32;
    // A plain function: the display server keeps no context but `userInfo`.
    using ReconfigurationCallback = void (*)(DisplayId display, quint32 flags, void* userInfo);

    // Change-summary flags. A call with the begin flag announces a change that has not happened yet.
    static constexpr quint32 kBeginConfigurationFlag = 1u << 0;
    static constexpr quint32 kMovedFlag = 1u << 1;
    static constexpr quint32 kSetMainFlag = 1u << 2;
    static constexpr quint32 kSetModeFlag = 1u << 3;
    static constexpr quint32 kAddFlag = 1u << 4;
    static constexpr quint32 kRemoveFlag = 1u << 5;
    static constexpr quint32 kMirrorFlag = 1u << 10;
    static constexpr quint32 kUnMirrorFlag = 1u << 11;

    virtual ~DisplayConfiguration() = default;

    // Whether this system reports mirror sets at all. Where it does not, no display is ever in one
    // and the settings say that mirroring cannot be noticed here.
    virtual bool isReported() const = 0;

    // The ids of the online displays, at most `maxDisplays` of them, in the server's order.
    virtual QList<DisplayId> onlineDisplays(quint32 maxDisplays) const = 0;
    virtual bool isInMirrorSet(DisplayId display) const = 0;

    // The callback may be called on any thread. Removing needs the same function and user pointer.
    virtual void registerReconfigurationCallback(ReconfigurationCallback callback, void* userInfo) = 0;
    virtual void removeReconfigurationCallback(ReconfigurationCallback callback, void* userInfo) = 0;
};

} // namespace quelvar
