#pragma once

#include "foundation/Logger.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;

namespace quelvar {

// The screen's XEmbed tray: whether one is there (a window owns the screen's `_NET_SYSTEM_TRAY_S<n>`
// selection) and the icon colour it asks for (the first colour of `_NET_SYSTEM_TRAY_COLORS` on that
// window). Followed without polling: the tray window's property changes and its end, and a new
// tray's "MANAGER" announcement on the root window, arrive as X events (`handleEvent`). A tray that
// names no colour, or a malformed one (logged), reads as none. Main thread only.
class XEmbedTrayColors final : public QObject {
    Q_OBJECT
public:
    // Reads through `connection` (not owned, outliving this); a null connection never tells.
    XEmbedTrayColors(xcb_connection_t* connection, int screenNumber, QObject* parent = nullptr);
    ~XEmbedTrayColors() override;
    XEmbedTrayColors(const XEmbedTrayColors&) = delete;
    XEmbedTrayColors& operator=(const XEmbedTrayColors&) = delete;

    // On the X connection Qt holds, its events handed over by a filter of Qt's event stream; null
    // where the program does not run on X11.
    static std::unique_ptr<XEmbedTrayColors> ofApplication(QObject* parent = nullptr);

    // Whether a tray is there.
    bool hasTray() const { return m_tray != 0; }
    // 0xRRGGBB, or nothing.
    std::optional<quint32> foreground() const { return m_foreground; }

    // One event of the connection (an `xcb_generic_event_t`); events of other windows are ignored.
    void handleEvent(const void* event);

Q_SIGNALS:
    // A tray came or went, or its colour changed.
    void changed();

private:
    class EventFilter;

    // Finds the tray and asks for its events; reads its colours.
    void findTray();
    std::optional<quint32> readColors();
    void setForeground(std::optional<quint32> foreground);
    std::vector<quint32> atoms(std::initializer_list<const char*> names) const;
    // Adds `mask` to the events this connection asks of `window`, keeping what it asked before
    // (Qt shares the connection and asks events of the same windows).
    void addEventMask(quint32 window, quint32 mask);
    // The same, with the window's attributes already asked for (the request's sequence number).
    void addEventMask(quint32 window, unsigned int attributesRequest, quint32 mask);

    xcb_connection_t* m_connection;
    quint32 m_root = 0;
    quint32 m_selection = 0;
    quint32 m_colorsAtom = 0;
    quint32 m_managerAtom = 0;
    quint32 m_tray = 0;
    std::optional<quint32> m_foreground;
    std::unique_ptr<EventFilter> m_filter;
    Logger m_log{QStringLiteral("PanelAppearance")};
};

} // namespace quelvar
