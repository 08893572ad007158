#pragma once

#include "core/result.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace kemra::shell {
class ShellWindow;
}

namespace kemra::mpv_core {

class MpvHandle;

// Where the video sits, in physical pixels of the main window's client area.
struct VideoPlacement {
    bool fill { true }; // the whole client area, following its size
    std::int32_t x { 0 };
    std::int32_t y { 0 };
    std::uint32_t width { 0 };
    std::uint32_t height { 0 };
};

// The in-process player's picture: a GL area in the bottom layer of the main
// window, under the page's transparent web view, drawn by libmpv's render API.
// Every method runs on the main thread; the object itself may be released on
// any thread once destroy() has run.
class VideoSurface {
public:
    // Creates the GL area in the window's video slot and checks that it has a
    // GL context; fails (and leaves nothing behind) when the window has no GL.
    static Result<std::shared_ptr<VideoSurface>> create(shell::ShellWindow& window);
    ~VideoSurface();

    VideoSurface(const VideoSurface&) = delete;
    VideoSurface& operator=(const VideoSurface&) = delete;

    // Creates the render context for an initialised player; the surface keeps
    // a share of the player until the context is freed.
    Result<void> attach(std::shared_ptr<MpvHandle> player);
    void place(const VideoPlacement& placement);
    // Frees the render context (with its GL context current) and removes the area.
    void destroy();

    std::uint64_t frames_rendered() const { return m_frames->load(); }

    struct Link;

private:
    VideoSurface() = default;

    std::shared_ptr<Link> m_link;
    std::shared_ptr<std::atomic<std::uint64_t>> m_frames { std::make_shared<std::atomic<std::uint64_t>>(0) };
};

}
