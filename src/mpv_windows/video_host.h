#pragma once

#include "core/result.h"
#include "mpv_core/video_surface.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace kemra::shell {
class AppHandle;
class ShellWindow;
}

namespace kemra::mpv_windows {

// A native X11 child window of the main window, over its video slot, that
// the sidecar's mpv draws into (its --wid). mpv follows the host's size, so
// placing the host places the video. Being a native window it covers the
// page wherever it shows. Every method runs on the main thread.
class VideoHost {
public:
    static Result<std::shared_ptr<VideoHost>> create(shell::ShellWindow& window);
    virtual ~VideoHost() = default;

    virtual std::uint64_t xid() const = 0;
    virtual void place(const mpv_core::VideoPlacement& placement) = 0;
    virtual void destroy() = 0;
    // Where the host sits now, physical pixels of the client area; none when hidden.
    virtual std::optional<mpv_core::VideoPlacement> shown_rectangle() const = 0;
};

// The main window's host, created on first use; an error when there is no
// main window or it is not an X11 window.
Result<std::shared_ptr<VideoHost>> main_video_host(shell::AppHandle& app);
// Runs on the main thread and waits (bounded).
Result<void> place_video_host(shell::AppHandle& app, const mpv_core::VideoPlacement& placement);

}
