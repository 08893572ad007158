#pragma once

#include "core/result.h"

#include <cstdint>
#include <memory>
#include <optional>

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

    // A rectangle without area shows no video at all.
    bool empty() const { return !fill && (width == 0 || height == 0); }
};

// Which picture a surface shows: the main player's lies beneath every other
// one in the stage, the multiview viewers' above it, newest on top.
enum class SurfaceLayer { Main, Viewer };

// The in-process player's picture in the main window. Every method runs on
// the main thread; the object itself may be released on any thread once
// destroy() has run.
class VideoSurface {
public:
    // The GL area in the bottom layer of the main window, under the page's
    // transparent web view, drawn by libmpv's render API. Fails (and leaves
    // nothing behind) when the window has no GL.
    static Result<std::shared_ptr<VideoSurface>> create(
        shell::ShellWindow& window, SurfaceLayer layer = SurfaceLayer::Main);
    virtual ~VideoSurface() = default;

    // Creates the render context for an initialised player; the surface keeps
    // a share of the player until the context is freed.
    virtual Result<void> attach(std::shared_ptr<MpvHandle> player) = 0;
    virtual void place(const VideoPlacement& placement) = 0;
    // Frees the render context and removes the picture.
    virtual void destroy() = 0;

    virtual std::uint64_t frames_rendered() const = 0;

    // Where the picture sits now, in physical pixels of the client area; none
    // when it is not shown. Only the test automation reads it back.
    virtual std::optional<VideoPlacement> shown_rectangle() const { return std::nullopt; }
};

}
