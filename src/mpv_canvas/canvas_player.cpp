/*
 * Builds the player behind one canvas slot: a fixed option list, in which only the audio client
 * name varies with the slot, goes onto a new handle, which is then initialised. Loading media and
 * attaching a surface are left to the caller.
 */
#include "mpv_canvas/canvas_player.h"

#include "mpv_core/mpv_handle.h"

#include <fmt/format.h>

namespace kemra::mpv_canvas {

std::vector<mpv_core::PlayerOption> canvas_player_options(std::uint8_t slot_id)
{
    // fmt prints the 8-bit slot id as a number, so slot 3 is named "kemra-canvas-slot-3".
    return {
        { "terminal", "no" },
        { "msg-level", "all=error" },
        { "force-window", "no" },
        { "vo", "libmpv" },
        { "hwdec", "auto-safe" },
        { "audio-client-name", fmt::format("kemra-canvas-slot-{}", slot_id) },
        { "idle", "yes" },
        { "keep-open", "yes" },
        { "demuxer-max-bytes", "50MiB" },
        { "demuxer-max-back-bytes", "20MiB" },
        { "cache-secs", "10" },
        { "keepaspect", "no" },
        { "scale", "bilinear" },
        { "cscale", "bilinear" },
        { "dscale", "bilinear" },
        { "dither", "no" },
        { "deband", "no" },
        { "interpolation", "no" },
        { "hdr-compute-peak", "no" },
        { "mute", "yes" },
    };
}

Result<std::shared_ptr<mpv_core::MpvHandle>> create_canvas_player(std::uint8_t slot_id)
{
    // The handle checks the client API's major version before creating.
    auto player = KEMRA_TRY(mpv_core::MpvHandle::create());
    // Set before initialize(), since libmpv takes some options into account only while
    // initialising.
    for (const auto& option : canvas_player_options(slot_id))
        (void)player->set_text(option.name, option.value);
    KEMRA_TRY(player->initialize());
    return player;
}

}
