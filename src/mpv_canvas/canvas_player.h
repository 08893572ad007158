#pragma once

#include "core/result.h"
#include "mpv_core/in_process_player.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kemra::mpv_core {
class MpvHandle;
}

namespace kemra::mpv_canvas {

// The options a viewer's player is created with, in the order they are set:
// quiet, no window of its own (it draws through the render API), muted, with
// a small cache and cheap scaling, as it plays at the size of a cell.
std::vector<mpv_core::PlayerOption> canvas_player_options(std::uint8_t slot_id);

// Creates and initialises a viewer's player. A refused option is skipped;
// a failed creation or initialisation is the library's error text.
Result<std::shared_ptr<mpv_core::MpvHandle>> create_canvas_player(std::uint8_t slot_id);

}
