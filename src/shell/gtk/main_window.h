#pragma once

#include "shell/window_control.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kemra::shell {

class MainThread;
class WebPage;

struct WindowOptions {
    std::string label;
    std::string title;
    WindowSize initial_size { 1920, 1080 };
    WindowSize minimum_size { 400, 300 };
};

// A top-level shell window whose content is an overlay: the video surface at
// the bottom, the page's web view on top. Lives on the main thread; the
// WindowControl methods may be called from any thread.
class ShellWindow final : public WindowControl {
public:
    ShellWindow(MainThread& main_thread, WindowOptions options, std::shared_ptr<WebPage> page);
    ~ShellWindow() override;

    ShellWindow(const ShellWindow&) = delete;
    ShellWindow& operator=(const ShellWindow&) = delete;

    GtkWindow* gtk_window() const { return m_window; }
    // The bottom layer of the overlay, where a player puts its drawing area.
    GtkContainer* video_slot() const { return GTK_CONTAINER(m_video_slot); }
    const std::shared_ptr<WebPage>& page() const { return m_page; }
    // The window's content; child web views are laid over the page in it.
    GtkOverlay* overlay() const { return m_overlay; }

    // Decides what a close request does; returns true when the window stays open.
    void set_close_request_handler(std::function<bool()> handler) { m_on_close_request = std::move(handler); }
    void set_destroyed_handler(std::function<void()> handler) { m_on_destroyed = std::move(handler); }
    // Called on the main thread when the window's position changes (physical pixels).
    void set_moved_handler(std::function<void(WindowPosition)> handler) { m_on_moved = std::move(handler); }
    // Called with the new logical size of the client area whenever it changes.
    void set_resized_handler(std::function<void(WindowSize)> handler) { m_on_resized = std::move(handler); }
    // Called on the main thread, once the event has been applied, after a move,
    // a resize or a change of state (maximised, full screen, minimised).
    void set_geometry_handler(std::function<void()> handler) { m_on_geometry = std::move(handler); }
    // Called on the main thread when the window gains (true) or loses (false) the focus.
    void set_focus_handler(std::function<void(bool)> handler) { m_on_focus = std::move(handler); }

    const std::string& label() const override { return m_options.label; }
    Result<bool> is_fullscreen() override;
    Result<bool> is_maximized() override;
    Result<bool> is_minimized() override;
    Result<bool> is_visible() override;
    Result<WindowSize> inner_size() override;
    Result<WindowPosition> outer_position() override;
    Result<double> scale_factor() override;
    Result<std::optional<WindowSize>> current_monitor_size() override;
    Result<void> maximize() override;
    Result<void> unmaximize() override;
    Result<void> minimize() override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<void> set_fullscreen(bool fullscreen) override;
    Result<void> set_size(WindowSize size) override;
    Result<void> set_position(WindowPosition position) override;
    Result<void> set_title(const std::string& title) override;
    Result<void> start_dragging() override;
    Result<void> close() override;
    Result<void> destroy() override;
    Result<std::uint64_t> native_handle() override;
    Result<std::optional<WindowPosition>> current_monitor_position() override;
    Result<WindowSize> outer_size() override;
    Result<bool> is_always_on_top() override;
    Result<void> set_always_on_top(bool on_top) override;
    Result<void> set_min_size(WindowSize size) override;
    Result<void> set_aspect_lock(std::optional<double> ratio) override;

private:
    template <typename F>
    auto on_main(F work);
    bool alive() const { return m_window != nullptr; }
    void geometry_changed();
    GdkMonitor* current_monitor() const;
    void apply_hints();

    MainThread& m_main_thread;
    WindowOptions m_options;
    std::shared_ptr<WebPage> m_page;
    GtkWindow* m_window { nullptr };
    GtkWidget* m_video_slot { nullptr };
    GtkOverlay* m_overlay { nullptr };
    GdkWindowState m_state { GdkWindowState(0) };
    std::function<bool()> m_on_close_request;
    std::function<void()> m_on_destroyed;
    std::function<void(WindowPosition)> m_on_moved;
    std::function<void(WindowSize)> m_on_resized;
    std::function<void(bool)> m_on_focus;
    std::function<void()> m_on_geometry;
    guint m_geometry_idle { 0 };
    std::optional<WindowPosition> m_last_position;
    std::optional<WindowSize> m_last_size;
    // Minimum size and aspect go to the window manager as one hints record.
    GdkGeometry m_hints {};
    GdkWindowHints m_hint_mask { GDK_HINT_MIN_SIZE };
    bool m_keep_above { false };
};

}
