#pragma once

#include "mpv_core/window_geometry_memory.h"
#include "window_state/window_state_tracker.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace kemra::shell {
class AppHandle;
class WindowControl;
}

namespace kemra::window_state {

// The tracker's last normal geometry when valid; else the geometry file's when
// it reads, parses and is valid; else none. Reports no error.
std::optional<WindowState> remembered_window_geometry(
    WindowStateTracker& tracker, const std::optional<std::filesystem::path>& file);

// The tracker as the player's full-screen toggle reaches it.
class TrackerGeometryMemory final : public mpv_core::WindowGeometryMemory {
public:
    TrackerGeometryMemory(std::shared_ptr<WindowStateTracker> tracker, std::optional<std::filesystem::path> file)
        : m_tracker(std::move(tracker))
        , m_file(std::move(file))
    {
    }

    void set_maximized(bool maximized) override;
    void set_last_normal_geometry(const WindowState& geometry) override;
    std::optional<WindowState> remembered_window_geometry() override;

private:
    std::shared_ptr<WindowStateTracker> m_tracker;
    std::optional<std::filesystem::path> m_file;
};

// Hands the one tracker to the shell, under its own type and as the player's
// geometry memory. First thing in setup.
void manage_window_state(shell::AppHandle& app);

// A move, resize or state change of the main window.
void handle_geometry_event(shell::AppHandle& app, shell::WindowControl& window);

}
