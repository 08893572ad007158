/*
 * Drives one libmpv player from two threads. The event thread reads events in batches, passes them
 * through dispatch_event to a PlayerEventHandler and tells it when the batch is over; the status
 * thread fills a StatusReading from the player's properties and emits what StatusTracker makes of
 * it. Handler and tracker are locals of their own thread, so they need no lock. The threads share
 * the player handle, the stop signal and the application, which is held by reference and must
 * outlive them.
 */
#include "mpv_core/player_tasks.h"

#include "mpv_core/log_lines.h"
#include "mpv_core/mpv_handle.h"
#include "mpv_core/player_tasks_logic.h"
#include "mpv_core/stop_signal.h"
#include "shell/app_handle.h"

#include <chrono>

namespace kemra::mpv_core {

namespace {

using namespace std::chrono_literals;

constexpr auto EVENT_WAIT = 100ms;
constexpr auto STATUS_PERIOD = 250ms;

// The event's data belongs to libmpv and is valid only until the next wait on the same handle, so
// it has to be used up before this returns.
void dispatch_event(const mpv_event& event, const MpvHandle& player, PlayerEventHandler& handler)
{
    switch (event.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        handler.on_log_message(message->prefix, message->level, message->text);
        break;
    }
    case MPV_EVENT_START_FILE:
        handler.on_start_file();
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        // Other reasons are passed over here: a normal end reaches the page through the status
        // task, when eof-reached turns true. Position and duration may be unreadable after a
        // failure and then count as 0.
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            handler.on_end_file_error(player.read_double("time-pos").value_or(0.0),
                player.read_double("duration").value_or(0.0));
        break;
    }
    case MPV_EVENT_FILE_LOADED:
        // A new file starts with subtitles off; the page picks its track itself.
        (void)player.set_text("sid", "no");
        handler.on_file_loaded();
        break;
    default:
        break;
    }
}

// Events are drained without waiting once the first of a batch has arrived, so
// the thread sleeps inside libmpv only while nothing is queued; quitting wakes it.
void event_task(shell::AppHandle& app, std::shared_ptr<MpvHandle> player, std::shared_ptr<StopSignal> stop,
    std::shared_ptr<LogLines> log_lines)
{
    PlayerEventHandler handler([&app](std::string_view name, const Json& payload) { (void)app.emit(name, payload); },
        std::move(log_lines));
    constexpr double WAIT_SECONDS = std::chrono::duration<double>(EVENT_WAIT).count();
    while (!stop->raised()) {
        bool shutdown = false;
        for (mpv_event* event = libmpv().wait_event(player->get(), WAIT_SECONDS); event->event_id != MPV_EVENT_NONE;
             event = libmpv().wait_event(player->get(), 0)) {
            if (event->event_id == MPV_EVENT_SHUTDOWN) {
                shutdown = true;
                break;
            }
            dispatch_event(*event, *player, handler);
            // Leaving the batch here keeps a long run of queued events, such as log messages, from
            // delaying the join in the destructor.
            if (stop->raised())
                break;
        }
        // Runs after every batch, including an empty one and one cut short by a stop, so a pending
        // end of file is settled before the thread leaves.
        handler.on_drained();
        // After a shutdown libmpv answers every wait at once; pace the loop.
        if (shutdown)
            stop->wait_for(EVENT_WAIT);
    }
}

std::optional<Json> read_video_track_id(const MpvHandle& player)
{
    // The node keeps the property's own type, so a number, a text or a boolean reaches the page as
    // it is. Other types fall through to the integer read, and when that fails too the id is
    // absent.
    if (auto node = player.read_node("vid"); node && (node->is_string() || node->is_boolean() || node->is_number()))
        return node;
    if (auto number = player.read_int64("vid"))
        return Json(*number);
    return std::nullopt;
}

// The cached window's ends. libmpv may not answer sub-keys of the cache state;
// then they come from the whole cache-state map: its end, and the start of the
// seekable range that holds the playback position (else the last range).
void read_cache_window(const MpvHandle& player, StatusReading& reading)
{
    reading.cache_start = player.read_double("demuxer-cache-state/cache-start");
    reading.cache_end = player.read_double("demuxer-cache-state/cache-end");
    if (reading.cache_start && reading.cache_end)
        return;
    auto state = player.read_node("demuxer-cache-state");
    if (!state || !state->is_object())
        return;
    if (!reading.cache_end) {
        if (auto end = state->find("cache-end"); end != state->end() && end->is_number())
            reading.cache_end = end->get<double>();
    }
    if (reading.cache_start)
        return;
    auto ranges = state->find("seekable-ranges");
    if (ranges == state->end() || !ranges->is_array())
        return;
    for (const auto& range : *ranges) {
        auto start = range.find("start");
        auto end = range.find("end");
        if (start == range.end() || end == range.end() || !start->is_number() || !end->is_number())
            continue;
        // Stored before the test, so the last usable range stands when none matches. With ranges 0
        // to 10 and 20 to 30, position 25 stops at start 20; position 15 matches neither and also
        // ends with 20.
        reading.cache_start = start->get<double>();
        if (reading.time_pos >= start->get<double>() && reading.time_pos <= end->get<double>())
            break;
    }
}

StatusReading read_status(const MpvHandle& player)
{
    StatusReading r;
    r.pause = player.read_flag("pause").value_or(true);
    r.volume = player.read_double("volume").value_or(100.0);
    r.mute = player.read_flag("mute").value_or(false);
    r.time_pos = player.read_double("time-pos").value_or(0.0);
    r.duration = player.read_double("duration").value_or(0.0);
    r.paused_for_cache = player.read_flag("paused-for-cache").value_or(false);
    r.core_idle = player.read_flag("core-idle").value_or(true);
    r.eof_reached = player.read_flag("eof-reached").value_or(false);
    if (auto format = player.read_text("video-format"))
        r.video_format = format.release_value();
    r.video_track_id = read_video_track_id(player);
    r.cache_duration = player.read_double("demuxer-cache-duration");
    // Without a cache duration the tracker sends no timeshift update, so the window is not read.
    // The call compares ranges with r.time_pos, which must be filled in before it.
    if (r.cache_duration)
        read_cache_window(player, r);
    return r;
}

void status_task(shell::AppHandle& app, std::shared_ptr<MpvHandle> player, std::shared_ptr<StopSignal> stop)
{
    StatusTracker tracker;
    // Waiting comes first, so the first status follows one period after the start, and a raised
    // signal ends the loop without another read.
    while (!stop->wait_for(STATUS_PERIOD)) {
        for (const auto& [name, payload] : tracker.cycle(read_status(*player)))
            (void)app.emit(name, payload);
    }
}

}

PlayerTasks::PlayerTasks(shell::AppHandle& app, std::shared_ptr<MpvHandle> player, std::shared_ptr<StopSignal> stop,
    std::shared_ptr<LogLines> log_lines)
    : m_player(player)
    , m_stop(stop)
    , m_event_task([&app, player, stop, log_lines] { event_task(app, player, stop, log_lines); })
    , m_status_task([&app, player, stop] { status_task(app, player, stop); })
{
}

// The signal is raised before the wakeup so that the event thread, once awake, finds it set; the
// other way round it could go back into a wait of up to 100 ms. Must not run on either of the two
// threads, since a thread cannot join itself.
PlayerTasks::~PlayerTasks()
{
    m_stop->raise();
    m_player->wakeup();
    m_event_task.join();
    m_status_task.join();
}

}
