/*
 * Finds another program's top-level X11 window by its WM_CLASS and title and brings it forward.
 * The public calls take the session's X connection from Qt. findTopLevelWindow takes the first
 * screen's root, lists the candidate windows and returns the first one whose class and title
 * match. raiseWindow then maps that window, restacks it on top and asks the window manager to
 * activate it. Every xcb reply is held in an owner that frees it, so each early return releases
 * its reply.
 */
#include "platform/gui/TopLevelWindow.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

namespace kavimo {
namespace {

// xcb allocates each reply with malloc and the caller must release it with free; XcbReply ties
// that release to scope.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Only the first screen's root is searched; with no screens it returns XCB_WINDOW_NONE, which
// findTopLevelWindow treats as nothing found.
xcb_window_t rootOf(xcb_connection_t* c) {
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// With only_if_exists 0 the server creates the atom if it is new; a failed round trip yields
// XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The length is counted in 4-byte units from offset 0, so at most 16 KiB of the value is read and
// anything longer is cut off.
XcbReply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name,
                                            xcb_atom_t type) {
    return XcbReply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 4096), nullptr));
}

// Only 8-bit properties are read as bytes; a missing property or another format gives an empty
// array, which matches no wanted class or title.
QByteArray propertyBytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type) {
    const auto reply = property(c, w, name, type);
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// The window manager's _NET_CLIENT_LIST lists the managed windows and is preferred; without one,
// the root's direct children are searched instead.
std::vector<xcb_window_t> candidates(xcb_connection_t* c, xcb_window_t root) {
    std::vector<xcb_window_t> windows;
    if (const auto list = property(c, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        list && list->format == 32 && xcb_get_property_value_length(list.get()) > 0) {
        const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        // The value length is in bytes and each window id takes 4, so 12 bytes give 3 windows.
        windows.assign(w, w + xcb_get_property_value_length(list.get()) / 4);
        return windows;
    }
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (tree) {
        const xcb_window_t* w = xcb_query_tree_children(tree.get());
        windows.assign(w, w + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

} // namespace

std::optional<std::uint32_t> findTopLevelWindow(xcb_connection_t* c, const QString& windowClass,
                                                const QString& title) {
    const xcb_window_t root = rootOf(c);
    if (root == XCB_WINDOW_NONE)
        return std::nullopt;
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const QByteArray wantedClass = windowClass.toUtf8();
    const QByteArray wantedTitle = title.toUtf8();
    for (const xcb_window_t w : candidates(c, root)) {
        // WM_CLASS holds the instance and the class name, each ending in NUL.
        const QList<QByteArray> names =
            propertyBytes(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
        // Every NUL-separated piece is compared, so either the instance name or the class name may
        // match.
        if (!names.contains(wantedClass))
            continue;
        // The UTF-8 _NET_WM_NAME is tried first; the older WM_NAME of any type is used only when
        // that is empty.
        QByteArray name = propertyBytes(c, w, netName, utf8);
        if (name.isEmpty())
            name = propertyBytes(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
        if (name == wantedTitle)
            return w;
    }
    return std::nullopt;
}

void raiseWindow(xcb_connection_t* c, std::uint32_t window) {
    xcb_map_window(c, window);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // A window manager gives the focus only on its own terms: ask it.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(c, "_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2; // from a pager-like source, honoured at once
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The request goes to the root with the substructure masks so that the window manager, which
    // selects them, receives it.
    xcb_send_event(c, 0, rootOf(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb buffers requests, so they are flushed here; otherwise they could wait unsent until some
    // later call.
    xcb_flush(c);
}

namespace {

// The session's X connection, or nullptr where the session is not X11.
xcb_connection_t* x11Connection() {
    // With no QGuiApplication, or on a platform that is not X11, there is no X11 interface, so
    // both public calls find nothing.
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

} // namespace

bool topLevelWindowExists(const QString& windowClass, const QString& title) {
    xcb_connection_t* c = x11Connection();
    return c && findTopLevelWindow(c, windowClass, title).has_value();
}

bool raiseTopLevelWindow(const QString& windowClass, const QString& title) {
    xcb_connection_t* c = x11Connection();
    if (!c)
        return false;
    const auto window = findTopLevelWindow(c, windowClass, title);
    if (!window)
        return false;
    raiseWindow(c, *window);
    return true;
}

} // namespace kavimo
