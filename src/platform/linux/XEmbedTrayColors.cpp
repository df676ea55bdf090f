/*
 * Follows the screen's system tray over an X connection and keeps the icon colour it publishes.
 * The constructor resolves the atoms, listens on the root window and calls findTray(), which asks
 * who owns the tray selection, subscribes to that window and reads its colour property. From then
 * on handleEvent() drives the updates: a property change rereads the colour, while the tray's
 * destruction or a new tray's announcement runs findTray() again. changed() goes out when the
 * presence of a tray or the colour differs from before.
 */
#include "platform/linux/XEmbedTrayColors.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace quelvar {

namespace {

template <class Reply>
struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <class Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply<Reply>>;

// The colour property holds four colours (normal, error, warning, success), each three 16-bit
// channels stored as 32-bit numbers; the first one is the icons' colour.
constexpr quint32 kChannelMax = 0xffff;

} // namespace

// Hands every event of Qt's X connection to the reader; never swallows one.
class XEmbedTrayColors::EventFilter final : public QAbstractNativeEventFilter {
public:
    explicit EventFilter(XEmbedTrayColors& reader) : m_reader(reader) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType == "xcb_generic_event_t")
            m_reader.handleEvent(message);
        return false;
    }

private:
    XEmbedTrayColors& m_reader;
};

XEmbedTrayColors::XEmbedTrayColors(xcb_connection_t* connection, int screenNumber, QObject* parent)
    : QObject(parent)
    , m_connection(connection)
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Screen 1 takes one step; a number past the last screen runs rem down to 0 and the
    // constructor gives up below.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return;
    m_root = screens.data->root;
    // Asked for before the atoms' answers are awaited: both come back in one round trip.
    const xcb_get_window_attributes_cookie_t rootAttributes = xcb_get_window_attributes(m_connection, m_root);
    const QByteArray selection = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber);
    const std::vector<quint32> names = atoms({selection.constData(), "_NET_SYSTEM_TRAY_COLORS", "MANAGER"});
    m_selection = names[0];
    m_colorsAtom = names[1];
    m_managerAtom = names[2];
    // A new tray announces itself to the root window's structure listeners.
    addEventMask(m_root, rootAttributes.sequence, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    findTray();
}

XEmbedTrayColors::~XEmbedTrayColors()
{
    // m_filter is set only by ofApplication(); it refers to this object, so Qt must forget it
    // before the object goes. The application may already be gone by then.
    if (m_filter && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
}

std::unique_ptr<XEmbedTrayColors> XEmbedTrayColors::ofApplication(QObject* parent)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    auto reader = std::make_unique<XEmbedTrayColors>(x11->connection(), 0, parent);
    reader->m_filter = std::make_unique<EventFilter>(*reader);
    qGuiApp->installNativeEventFilter(reader->m_filter.get());
    return reader;
}

std::vector<quint32> XEmbedTrayColors::atoms(std::initializer_list<const char*> names) const
{
    // Every request goes out before the first answer is awaited: one round trip to the server.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const char* name : names)
        cookies.push_back(xcb_intern_atom(m_connection, 0, quint16(qstrlen(name)), name));
    std::vector<quint32> result;
    result.reserve(names.size());
    for (const xcb_intern_atom_cookie_t& cookie : cookies) {
        // A failed request yields XCB_ATOM_NONE instead of being skipped, which keeps each result
        // at its name's position.
        const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
        result.push_back(reply ? reply->atom : quint32(XCB_ATOM_NONE));
    }
    return result;
}

void XEmbedTrayColors::addEventMask(quint32 window, quint32 mask)
{
    addEventMask(window, xcb_get_window_attributes(m_connection, window).sequence, mask);
}

void XEmbedTrayColors::addEventMask(quint32 window, unsigned int attributesRequest, quint32 mask)
{
    const ReplyPointer<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes_cookie_t{attributesRequest}, nullptr));
    if (!attributes)
        return;
    // The server replaces this connection's whole mask for the window, so the bits already set are
    // merged in; a window that has gone gives no reply and is left alone.
    const quint32 events = attributes->your_event_mask | mask;
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &events);
    xcb_flush(m_connection);
}

void XEmbedTrayColors::findTray()
{
    const bool hadTray = hasTray();
    const ReplyPointer<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr));
    m_tray = owner ? owner->owner : quint32(XCB_WINDOW_NONE);
    // Subscribed before the colours are read, so that a change made between the two still arrives
    // as an event.
    if (m_tray != XCB_WINDOW_NONE)
        addEventMask(m_tray, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    const std::optional<quint32> foreground = readColors();
    // A tray that replaces another with the same colour signals nothing; one that appears without
    // a colour does, since hasTray() flips even though the colour stays absent.
    if (hasTray() == hadTray && foreground == m_foreground)
        return;
    m_foreground = foreground;
    Q_EMIT changed();
}

std::optional<quint32> XEmbedTrayColors::readColors()
{
    if (m_tray == XCB_WINDOW_NONE)
        return std::nullopt;
    // Twelve 32-bit units are the whole property: four colours of three channels.
    const xcb_get_property_cookie_t cookie = xcb_get_property(m_connection, 0, m_tray, m_colorsAtom, XCB_ATOM_CARDINAL, 0, 12);
    const ReplyPointer<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return std::nullopt;
    // The length is in bytes, so a full property of 48 gives 12; three values are enough, as only
    // the first colour is used.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    if (reply->format != 32 || count < 3) {
        m_log.error("The tray's icon colours are malformed (format %d, %d values); they are ignored", int(reply->format), count);
        return std::nullopt;
    }
    const auto* channels = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    if (channels[0] > kChannelMax || channels[1] > kChannelMax || channels[2] > kChannelMax) {
        m_log.error("The tray's icon colour is out of range; it is ignored");
        return std::nullopt;
    }
    // Keeps the high byte of each channel: 0xffff, 0x8000, 0x0000 become 0xff, 0x80, 0x00 and so
    // 0xff8000. The range check above keeps a channel from spilling into its neighbour.
    return ((channels[0] >> 8) << 16) | ((channels[1] >> 8) << 8) | (channels[2] >> 8);
}

void XEmbedTrayColors::setForeground(std::optional<quint32> foreground)
{
    if (foreground == m_foreground)
        return;
    m_foreground = foreground;
    Q_EMIT changed();
}

void XEmbedTrayColors::handleEvent(const void* event)
{
    if (!m_connection || !event)
        return;
    const auto* generic = static_cast<const xcb_generic_event_t*>(event);
    // The top bit marks events sent by another client with SendEvent, as the tray's announcement
    // is; masked off, such events reach their case too.
    switch (generic->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
        if (m_tray != XCB_WINDOW_NONE && notify->window == m_tray && notify->atom == m_colorsAtom)
            setForeground(readColors());
        break;
    }
    case XCB_DESTROY_NOTIFY:
        if (m_tray != XCB_WINDOW_NONE && static_cast<const xcb_destroy_notify_event_t*>(event)->window == m_tray)
            findTray();
        break;
    case XCB_CLIENT_MESSAGE: {
        const auto* message = static_cast<const xcb_client_message_event_t*>(event);
        // The second data word of the announcement names the selection taken, so a manager of
        // another selection or another screen's tray is passed over.
        if (message->window == m_root && message->type == m_managerAtom && message->format == 32
            && message->data.data32[1] == m_selection)
            findTray();
        break;
    }
    default:
        break;
    }
}

} // namespace quelvar
