#pragma once

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kemra::shell {

struct WindowSize {
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
};

struct WindowPosition {
    std::int32_t x { 0 };
    std::int32_t y { 0 };
};

// What the native side makes of a request to close the main window: let it
// close (after the page has had its say), or keep it (hidden to the tray, or
// waiting for the user's answer to a question).
enum class CloseDecision : std::uint8_t { Close, KeepOpen };

// One shell window, as native code and the window service use it. Methods may
// be called from any thread: the implementation runs them on the main thread.
// Sizes are logical pixels, positions physical pixels.
class WindowControl {
public:
    virtual ~WindowControl() = default;

    virtual const std::string& label() const = 0;

    virtual Result<bool> is_fullscreen() = 0;
    virtual Result<bool> is_maximized() = 0;
    virtual Result<bool> is_minimized() = 0;
    virtual Result<bool> is_visible() = 0;
    virtual Result<WindowSize> inner_size() = 0;
    virtual Result<WindowPosition> outer_position() = 0;
    virtual Result<double> scale_factor() = 0;
    // The size of the monitor showing the window, physical pixels; none when unknown.
    virtual Result<std::optional<WindowSize>> current_monitor_size() = 0;

    virtual Result<void> maximize() = 0;
    virtual Result<void> unmaximize() = 0;
    virtual Result<void> minimize() = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> set_fullscreen(bool fullscreen) = 0;
    virtual Result<void> set_size(WindowSize size) = 0;
    virtual Result<void> set_position(WindowPosition position) = 0;
    virtual Result<void> set_title(const std::string& title) = 0;
    virtual Result<void> start_dragging() = 0;
    // Asks to close: the page may keep the window open.
    virtual Result<void> close() = 0;
    // Closes without asking.
    virtual Result<void> destroy() = 0;

    // The X11 window id mpv and other native consumers draw into.
    virtual Result<std::uint64_t> native_handle() = 0;

    // Steps only a real top-level window offers; other windows refuse them.
    // The top-left corner of the monitor showing the window, physical pixels; none when unknown.
    virtual Result<std::optional<WindowPosition>> current_monitor_position() { return std::optional<WindowPosition> {}; }
    // The size with the window manager's frame, logical pixels.
    virtual Result<WindowSize> outer_size() { return unsupported(); }
    virtual Result<bool> is_always_on_top() { return unsupported(); }
    virtual Result<void> set_always_on_top(bool) { return unsupported(); }
    virtual Result<void> set_min_size(WindowSize) { return unsupported(); }
    // Keeps width / height at `ratio` while the window manager resizes the
    // window; none lets the shape go free again.
    virtual Result<void> set_aspect_lock(std::optional<double>) { return unsupported(); }

protected:
    static Error unsupported() { return Error { "not supported by this window" }; }
};

}
