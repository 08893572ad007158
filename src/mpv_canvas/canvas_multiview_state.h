#pragma once

#include "mpv_core/video_surface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kemra::mpv_core {
class MpvHandle;
}

namespace kemra::mpv_canvas {

// One multiview viewer: its own player, drawing through libmpv's render API
// into a GL area of the main window's video stage, above the main picture.
// Its parts are fixed when it is made; a stopped slot's surface has been
// destroyed, and its player goes with the last share of the slot.
struct CanvasSlot {
    CanvasSlot(std::uint8_t slot_id, std::shared_ptr<mpv_core::MpvHandle> slot_player,
        std::shared_ptr<mpv_core::VideoSurface> slot_surface, const mpv_core::VideoPlacement& placement)
        : id(slot_id)
        , player(std::move(slot_player))
        , surface(std::move(slot_surface))
        , m_placement(placement)
    {
    }

    const std::uint8_t id;
    const std::shared_ptr<mpv_core::MpvHandle> player;
    const std::shared_ptr<mpv_core::VideoSurface> surface;

    // The rectangle asked for last; the main thread places the area at the
    // latest one, whatever order the requests reach it in.
    mpv_core::VideoPlacement placement() const
    {
        std::lock_guard lock(m_placement_mutex);
        return m_placement;
    }
    void set_placement(const mpv_core::VideoPlacement& placement)
    {
        std::lock_guard lock(m_placement_mutex);
        m_placement = placement;
    }

private:
    mutable std::mutex m_placement_mutex;
    mpv_core::VideoPlacement m_placement;
};

// The multiview viewers, one state per process: the slots by id. Starts
// with none. Every command takes the mutex only to look up, insert or take
// out an entry (a start that replaces a slot stops the old one inside it).
struct CanvasMultiviewState {
    std::mutex mutex;
    std::map<std::uint8_t, std::shared_ptr<CanvasSlot>> slots;

    std::shared_ptr<CanvasSlot> find(std::uint8_t id)
    {
        std::lock_guard lock(mutex);
        auto found = slots.find(id);
        return found == slots.end() ? nullptr : found->second;
    }

    std::vector<std::shared_ptr<CanvasSlot>> all()
    {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<CanvasSlot>> out;
        for (const auto& [id, slot] : slots)
            out.push_back(slot);
        return out;
    }
};

}
