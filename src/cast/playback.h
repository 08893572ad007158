#pragma once

#include "cast/cast_manager.h"
#include "cast/command_queue.h"

#include <string>

namespace kemra::cast {

// The sending side of the session's queue: each puts one command on it and
// hands `reply` the outcome once, within the manager's command wait: the
// session thread's result, or "No active cast session", "Cast actor has shut
// down" or "Cast command timed out". None of them blocks.
void send_cast_command(CastManager& manager, CastCommand::Body body, CastReply reply);

void send_load_command(CastManager& manager, std::string url, std::string title, std::string subtitle,
    std::string mime_type, CastReply reply);
void send_play_command(CastManager& manager, CastReply reply);
void send_pause_command(CastManager& manager, CastReply reply);
void send_stop_command(CastManager& manager, CastReply reply);
void send_seek_command(CastManager& manager, float seconds, CastReply reply);
void send_volume_command(CastManager& manager, float level, CastReply reply);
void send_toggle_mute_command(CastManager& manager, CastReply reply);

}
