#pragma once

#include "platform/linux/XEmbedTrayColors.h"
#include "support/EventLoop.h"

#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace quelvar::test {

// An XEmbed tray on a virtual display, as far as its colours go: a window owning the screen's
// tray selection, with the colour property a test sets, announced to the root window as a new
// tray announces itself.
class FakeXEmbedTray {
public:
    explicit FakeXEmbedTray(const QString& display)
        : m_connection(xcb_connect(display.toLatin1().constData(), nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_selection = atom("_NET_SYSTEM_TRAY_S0");
        m_colors = atom("_NET_SYSTEM_TRAY_COLORS");
    }
    ~FakeXEmbedTray() { xcb_disconnect(m_connection); }

    void appear()
    {
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_window, m_selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_screen->root;
        message.type = atom("MANAGER");
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = m_selection;
        message.data.data32[2] = m_window;
        xcb_send_event(m_connection, 0, m_screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
    }
    void vanish()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    void setColors(const std::vector<quint32>& values, quint8 format = 32)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, m_colors, XCB_ATOM_CARDINAL, format,
                            quint32(values.size()) * 32 / format, values.data());
        xcb_flush(m_connection);
    }

private:
    quint32 atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name), nullptr);
        const quint32 value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen = nullptr;
    quint32 m_selection = 0;
    quint32 m_colors = 0;
    xcb_window_t m_window = 0;
};

// Hands the reader the events of its own `connection`, as Qt's event filter does, until
// `condition` holds.
inline bool pumpUntil(xcb_connection_t* connection, XEmbedTrayColors& reader, const std::function<bool()>& condition)
{
    return waitUntil(
        [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                reader.handleEvent(event);
                std::free(event);
            }
            return condition();
        },
        15000);
}

} // namespace quelvar::test
