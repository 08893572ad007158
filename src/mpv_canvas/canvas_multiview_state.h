#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace kemra::mpv_canvas {

// One multiview slot's player and render resources.
struct CanvasSlot;

// The multiview canvas, one per process: the slots by id. Starts with none.
struct CanvasMultiviewState {
    std::mutex mutex;
    std::map<std::uint8_t, std::shared_ptr<CanvasSlot>> slots;
};

}
