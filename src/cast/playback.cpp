/*
 * Puts commands on the running session's queue and sees to it that the caller gets an answer. The
 * wrappers only build a command body; send_cast_command finds the current sender under its mutex,
 * queues the command with a shared reply state and arms a timer on that state.
 */
#include "cast/playback.h"

#include <optional>

namespace kemra::cast {

void send_cast_command(CastManager& manager, CastCommand::Body body, CastReply reply)
{
    auto state = std::make_shared<ReplyState>(std::move(reply));
    std::optional<CastCommand> back;
    {
        std::lock_guard lock(manager.command_sender.mutex);
        auto& current = manager.command_sender.value.current;
        if (!current) {
            state->settle(Error { texts::NO_SESSION });
            return;
        }
        // A command that cannot be queued comes back. It is kept outside this block so that its
        // reply runs after the mutex is released.
        back = current->sender.send({ std::move(body), ReplySender(state) });
    }
    if (back) {
        // The session thread is gone: answered here, not left to close as a time-out.
        back->reply->send(Error { texts::ACTOR_SHUT_DOWN });
        return;
    }
    // Timer and queued command share the state, and the first to settle it wins. A timed-out
    // command stays queued, so the session may still execute it.
    manager.reply_timer().expire_at(std::chrono::steady_clock::now() + manager.timings().command_wait, state);
}

void send_load_command(CastManager& manager, std::string url, std::string title, std::string subtitle,
    std::string mime_type, CastReply reply)
{
    send_cast_command(manager,
        command::LoadMedia { std::move(url), std::move(title), std::move(subtitle), std::move(mime_type) }, std::move(reply));
}

void send_play_command(CastManager& manager, CastReply reply)
{
    send_cast_command(manager, command::Play {}, std::move(reply));
}

void send_pause_command(CastManager& manager, CastReply reply)
{
    send_cast_command(manager, command::Pause {}, std::move(reply));
}

void send_stop_command(CastManager& manager, CastReply reply)
{
    send_cast_command(manager, command::Stop {}, std::move(reply));
}

void send_seek_command(CastManager& manager, float seconds, CastReply reply)
{
    send_cast_command(manager, command::Seek { seconds }, std::move(reply));
}

void send_volume_command(CastManager& manager, float level, CastReply reply)
{
    send_cast_command(manager, command::SetVolume { level }, std::move(reply));
}

void send_toggle_mute_command(CastManager& manager, CastReply reply)
{
    send_cast_command(manager, command::ToggleMute {}, std::move(reply));
}

}
