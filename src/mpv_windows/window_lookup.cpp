/*
 * Finds and inspects X11 windows by process id, class or title, and asks the window manager to
 * keep a window above others. Each public function opens its own XCB connection through Display
 * and closes it on return, so nothing is cached between calls and a result describes one moment
 * only. A window that vanishes midway shows up as an empty answer, not as an error that ends the
 * program. The searches by process id and by title share one walk of the window tree.
 */
#include "mpv_windows/window_lookup.h"

#include "core/ascii.h"

#include <fmt/format.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kemra::mpv_windows {

namespace {

// Owns the connection; copying is deleted because two owners would disconnect it twice. Check
// usable() before any query, since the constructor reports no failure itself and leaves root at 0.
struct Display {
    xcb_connection_t* connection { nullptr };
    xcb_window_t root { 0 };

    Display()
    {
        int screen_number = 0;
        connection = xcb_connect(nullptr, &screen_number);
        if (xcb_connection_has_error(connection))
            return;
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        // Steps to the screen named in DISPLAY: for ":0.1" the number is 1 and the iterator moves
        // once.
        for (int i = 0; i < screen_number && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (screens.rem)
            root = screens.data->root;
    }
    ~Display() { xcb_disconnect(connection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool usable() const { return !xcb_connection_has_error(connection) && root != 0; }

    xcb_atom_t atom(const char* name) const
    {
        // The 1 asks for existing atoms only, so an unknown name gives none instead of being
        // created on the server.
        auto cookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    // The property's bytes; none when the window or the property is missing.
    std::optional<std::string> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
    {
        if (name == XCB_ATOM_NONE)
            return std::nullopt;
        // The length counts 4-byte units, so at most 4096 bytes are read and a longer value is cut
        // off. If the stored type differs from the one asked for, X returns no bytes and the
        // result is an empty string, so code that reads numbers from it must check the size.
        auto cookie = xcb_get_property(connection, 0, window, name, type, 0, 1024);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection, cookie, nullptr), &std::free);
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
        return std::string(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }

    std::vector<xcb_window_t> children(xcb_window_t window) const
    {
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> reply(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (!reply)
            return {};
        auto* first = xcb_query_tree_children(reply.get());
        return { first, first + xcb_query_tree_children_length(reply.get()) };
    }

    bool exists(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
            &std::free);
        return reply != nullptr;
    }

    // WM_CLASS holds the instance and the class name, each ending in a NUL.
    std::string class_name(xcb_window_t window) const
    {
        auto value = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (!value)
            return {};
        std::string_view rest = *value;
        auto instance_end = rest.find('\0');
        if (instance_end == std::string_view::npos)
            return {};
        rest.remove_prefix(instance_end + 1);
        return std::string(rest.substr(0, rest.find('\0')));
    }

    bool viewable(xcb_window_t window) const
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
            &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    std::vector<xcb_window_t> client_list() const
    {
        // Without a window manager that sets this list, the root's direct children are used, which
        // may be frames rather than the client windows themselves.
        auto value = property(root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        if (!value || value->size() < sizeof(xcb_window_t))
            return children(root);
        // XCB delivers window ids as 4-byte values, so 12 bytes give 3 windows.
        std::vector<xcb_window_t> windows(value->size() / sizeof(xcb_window_t));
        std::memcpy(windows.data(), value->data(), windows.size() * sizeof(xcb_window_t));
        return windows;
    }

    bool has_mpv_class(xcb_window_t window) const
    {
        auto value = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        if (!value)
            return false;
        std::string_view rest = *value;
        while (!rest.empty()) {
            auto end = rest.find('\0');
            // Either name may match, in any letter case, so an instance "gl" with the class "mpv"
            // counts. Without a final NUL, end is npos and substr takes the whole rest.
            if (ascii_lower(rest.substr(0, end)) == "mpv")
                return true;
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
        }
        return false;
    }

    std::optional<pid_t> owner(xcb_window_t window) const
    {
        // The client sets this property itself, so a window without it has no known owner and
        // matches no process id.
        auto value = property(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        if (!value || value->size() < sizeof(std::uint32_t))
            return std::nullopt;
        std::uint32_t pid = 0;
        std::memcpy(&pid, value->data(), sizeof pid);
        return static_cast<pid_t>(pid);
    }

    std::optional<std::string> title(xcb_window_t window) const
    {
        if (auto name = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING")))
            return name;
        return property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    }

    // Every descendant of the window, nearest first.
    template <typename Match>
    std::optional<xcb_window_t> find_descendant(xcb_window_t top, Match match) const
    {
        // The queue gives the level-by-level order. The top window itself is not tested, and a
        // window that has gone adds no children. Each visited window costs a round trip to the
        // server, besides those made by match.
        std::deque<xcb_window_t> waiting(1, top);
        while (!waiting.empty()) {
            auto window = waiting.front();
            waiting.pop_front();
            for (auto child : children(window)) {
                if (match(child))
                    return child;
                waiting.push_back(child);
            }
        }
        return std::nullopt;
    }
};

}

bool is_mpv_window(std::uint64_t window)
{
    Display display;
    if (!display.usable() || window == 0)
        return false;
    auto id = static_cast<xcb_window_t>(window);
    return display.exists(id) && display.has_mpv_class(id);
}

std::optional<std::uint64_t> find_mpv_window_by_pid(std::optional<std::uint64_t> parent, pid_t pid)
{
    Display display;
    if (!display.usable() || pid <= 0)
        return std::nullopt;
    // Both tests are needed: the process can own other windows, and another mpv can be running.
    auto match = [&](xcb_window_t window) { return display.owner(window) == pid && display.has_mpv_class(window); };
    // The given parent's subtree comes first; the walk from the root covers an mpv window that
    // sits elsewhere.
    if (parent) {
        if (auto found = display.find_descendant(static_cast<xcb_window_t>(*parent), match))
            return *found;
    }
    if (auto found = display.find_descendant(display.root, match))
        return *found;
    return std::nullopt;
}

std::optional<std::uint64_t> find_child_window_by_title(std::uint64_t parent, std::string_view title)
{
    Display display;
    if (!display.usable())
        return std::nullopt;
    int mpv_windows = 0;
    std::optional<xcb_window_t> first_mpv;
    auto titled = display.find_descendant(static_cast<xcb_window_t>(parent), [&](xcb_window_t window) {
        if (display.title(window) == title)
            return true;
        // The title may not be the expected one, so windows of class mpv are noted during the same
        // walk.
        if (title == MPV_WINDOW_TITLE && display.has_mpv_class(window)) {
            ++mpv_windows;
            if (!first_mpv)
                first_mpv = window;
        }
        return false;
    });
    if (titled)
        return *titled;
    // Used only when exactly one such window exists; with two there is no telling which is meant,
    // and none is returned.
    if (mpv_windows == 1)
        return *first_mpv;
    return std::nullopt;
}

std::vector<TopLevelWindow> top_level_windows_of(pid_t pid)
{
    Display display;
    std::vector<TopLevelWindow> found;
    if (!display.usable() || pid <= 0)
        return found;
    for (auto window : display.client_list()) {
        if (display.owner(window) != pid)
            continue;
        found.push_back({ window, display.class_name(window), display.viewable(window) });
    }
    return found;
}

Result<void> set_window_above(std::uint64_t window, bool above)
{
    Display display;
    if (!display.usable())
        return Error { "cannot open the X display" };
    auto id = static_cast<xcb_window_t>(window);
    if (window == 0 || !display.exists(id))
        return Error::format("window 0x{:x} does not exist", window);
    auto state = display.atom("_NET_WM_STATE");
    auto above_atom = display.atom("_NET_WM_STATE_ABOVE");
    if (state == XCB_ATOM_NONE || above_atom == XCB_ATOM_NONE)
        return Error { "the display has no _NET_WM_STATE atoms" };
    // EWMH: action 1 adds, 0 removes; source 1 is a normal application.
    xcb_client_message_event_t message {};
    // The request goes to the root window, where the window manager listens, and names its target
    // in message.window. data32[2] stays 0 because only one state changes.
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = above ? 1 : 0;
    message.data.data32[1] = above_atom;
    message.data.data32[3] = 1;
    auto cookie = xcb_send_event_checked(display.connection, 0, display.root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    // Waits for the server's answer, so the event is processed before Display closes the
    // connection. No error means the server took the event, not that the window manager acted on
    // it.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(display.connection, cookie), &std::free);
    if (error)
        return Error::format("X error {}", static_cast<int>(error->error_code));
    return {};
}

}
