/*
 * Holds a constant table that gives each command name its subsystem, its run mode and the keys of
 * its arguments, and offers ways to read it. A caller either walks the whole table through
 * command_table() or picks one row by name with find_command(), then splits that row's argument
 * text with keys(). The rows only describe commands; nothing here runs one or checks its
 * arguments. The table is fixed at compile time and lasts as long as the program, so the spans,
 * row pointers and key views taken from it stay valid, and reading it from several threads needs
 * no lock.
 */
#include "app/command_table.h"

#include <algorithm>

namespace kemra::app {

namespace {

using S = Subsystem;
// Short names for the run modes keep a row on one line. The mode is only stored here; acting on it
// is up to whoever reads the row.
constexpr auto Sync = shell::RunMode::Sync;
constexpr auto Task = shell::RunMode::Task;

// A row gives name, subsystem, run mode and argument keys, in that order. Names must be unique,
// because the lookup stops at the first match and would hide a later row. Row order does not
// affect lookups. Neither the subsystem nor the mode can be told from the name: mpv_pause belongs
// to PlaybackEngine but mpv_play to SidecarEngine, and popout_is_running is Sync while popout_load
// is Task. Put exactly one space between keys and none in front, as keys() would turn an extra one
// into an empty key; an empty string means the command lists no keys.
constexpr CommandEntry COMMANDS[] = {
    // Shell
    { "db_health", S::Shell, Task, "" },
    { "health_check", S::Shell, Task, "" },
    { "kill_external_player", S::Shell, Task, "" },
    { "open_external_url", S::Shell, Task, "url" },
    { "open_file_location", S::Shell, Task, "filePath" },
    { "open_log_folder", S::Shell, Task, "" },
    { "set_app_icon", S::Shell, Sync, "iconId" },
    { "set_launch_at_startup", S::Shell, Sync, "enabled tray" },
    { "set_minimize_to_tray", S::Shell, Sync, "enabled" },
    { "spawn_external_player", S::Shell, Task, "playerPath url" },
    { "spawn_external_player_reuse", S::Shell, Task, "playerPath url" },
    { "spawn_external_player_with_args", S::Shell, Task, "playerPath args" },
    { "test_proxy_connection", S::Shell, Task, "" },
    { "update_proxy_settings", S::Shell, Task, "" },

    // LibraryDatabase
    { "bulk_delete_categories", S::LibraryDatabase, Task, "categoryIds" },
    { "bulk_delete_channels", S::LibraryDatabase, Task, "streamIds" },
    { "bulk_insert", S::LibraryDatabase, Task, "request" },
    { "bulk_replace_programs", S::LibraryDatabase, Task, "sourceId programs" },
    { "bulk_upsert_categories", S::LibraryDatabase, Task, "categories" },
    { "bulk_upsert_channel_metadata", S::LibraryDatabase, Task, "items" },
    { "bulk_upsert_channels", S::LibraryDatabase, Task, "channels" },
    { "bulk_upsert_movies", S::LibraryDatabase, Task, "movies" },
    { "bulk_upsert_series", S::LibraryDatabase, Task, "series" },
    { "update_source_meta", S::LibraryDatabase, Task, "meta" },

    // SourceSync
    { "sync_m3u_source", S::SourceSync, Task, "sourceId url userAgent" },
    { "sync_xtream_source", S::SourceSync, Task, "sourceId baseUrl username password userAgent" },

    // PlaybackEngine
    { "mpv_add_subtitle", S::PlaybackEngine, Task, "filePath flag title lang" },
    { "mpv_cycle_audio", S::PlaybackEngine, Task, "" },
    { "mpv_cycle_sub", S::PlaybackEngine, Task, "" },
    { "mpv_get_cache_debug", S::PlaybackEngine, Task, "" },
    { "mpv_get_log", S::PlaybackEngine, Task, "tail" },
    { "mpv_get_params_debug", S::PlaybackEngine, Task, "" },
    { "mpv_get_property", S::PlaybackEngine, Task, "name" },
    { "mpv_get_track_list", S::PlaybackEngine, Task, "" },
    { "mpv_kill", S::PlaybackEngine, Task, "" },
    { "mpv_load", S::PlaybackEngine, Task, "url" },
    { "mpv_pause", S::PlaybackEngine, Task, "" },
    { "mpv_remove_subtitle", S::PlaybackEngine, Task, "filePath" },
    { "mpv_resume", S::PlaybackEngine, Task, "" },
    { "mpv_seek", S::PlaybackEngine, Task, "seconds" },
    { "mpv_set_audio", S::PlaybackEngine, Task, "id" },
    { "mpv_set_geometry", S::PlaybackEngine, Task, "x y width height" },
    { "mpv_set_properties", S::PlaybackEngine, Task, "properties" },
    { "mpv_set_property", S::PlaybackEngine, Task, "name value" },
    { "mpv_set_subtitle", S::PlaybackEngine, Task, "id" },
    { "mpv_set_verbose_logging", S::PlaybackEngine, Task, "enabled" },
    { "mpv_set_volume", S::PlaybackEngine, Task, "volume" },
    { "mpv_stop", S::PlaybackEngine, Task, "" },
    { "mpv_sync_window", S::PlaybackEngine, Task, "" },
    { "mpv_toggle_fullscreen", S::PlaybackEngine, Task, "restoreToMaximized" },
    { "mpv_toggle_mute", S::PlaybackEngine, Task, "" },
    { "mpv_toggle_stats", S::PlaybackEngine, Task, "" },
    { "multiview_canvas_ack", S::PlaybackEngine, Task, "slotId" },
    { "multiview_canvas_resize", S::PlaybackEngine, Task, "slotId x y width height" },
    { "multiview_canvas_set_property", S::PlaybackEngine, Task, "slotId property value" },
    { "multiview_canvas_start", S::PlaybackEngine, Task, "slotId url x y width height channel" },
    { "multiview_canvas_stop", S::PlaybackEngine, Task, "slotId" },
    { "multiview_canvas_stop_all", S::PlaybackEngine, Task, "" },

    // EpgGuide
    { "cache_entire_epg_db", S::EpgGuide, Task, "epgUrl epgLinkId userAgent sources unservableFeeds" },
    { "epg_bulk_load_finish", S::EpgGuide, Task, "" },
    { "epg_bulk_load_start", S::EpgGuide, Task, "" },
    { "epg_timing_run_end", S::EpgGuide, Task, "alignmentMaxMs sourcesOk sourcesFailed" },
    { "parse_epg_file", S::EpgGuide, Task, "sourceId filePath channelMappings advancedEpgMatching timeshiftHours clearExisting" },
    { "stream_parse_epg", S::EpgGuide, Task, "sourceId sourceName epgUrl channelMappings advancedEpgMatching timeshiftHours clearExisting userAgent" },
    { "stream_parse_epg_multi", S::EpgGuide, Task, "epgUrl sources userAgent feedRef unservableFeeds" },

    // OnDemand
    { "sync_xtream_vod_movies", S::OnDemand, Task, "sourceId baseUrl username password userAgent" },
    { "sync_xtream_vod_series", S::OnDemand, Task, "sourceId baseUrl username password userAgent" },

    // SidecarEngine
    { "init_mpv", S::SidecarEngine, Task, "args" },
    { "mpv_play", S::SidecarEngine, Task, "" },
    { "popout_close", S::SidecarEngine, Task, "" },
    { "popout_get_params_debug", S::SidecarEngine, Task, "" },
    { "popout_is_running", S::SidecarEngine, Sync, "" },
    { "popout_load", S::SidecarEngine, Task, "url" },
    { "popout_open", S::SidecarEngine, Task, "url alwaysOnTop customParams" },
    { "popout_seek", S::SidecarEngine, Task, "seconds" },
    { "popout_set_always_on_top", S::SidecarEngine, Task, "onTop" },
    { "popout_set_property", S::SidecarEngine, Task, "property value" },
    { "popout_stop", S::SidecarEngine, Task, "" },
    { "popout_toggle_fullscreen", S::SidecarEngine, Task, "" },
    { "popout_toggle_pause", S::SidecarEngine, Task, "" },
    { "set_pip_aspect_lock", S::SidecarEngine, Sync, "ratio" },

    // StreamProbing
    { "cancel_channel_probe", S::StreamProbing, Task, "" },
    { "check_probe_ffmpeg_status", S::StreamProbing, Task, "" },
    { "pause_channel_probe", S::StreamProbing, Task, "" },
    { "probe_single_stream", S::StreamProbing, Task, "url userAgent timeoutSecs measureBitrate" },
    { "resume_channel_probe", S::StreamProbing, Task, "" },
    { "start_channel_probe", S::StreamProbing, Task, "channels options" },

    // DvrScheduling
    { "check_schedule_conflicts", S::DvrScheduling, Task, "sourceId channelId start end" },
    { "delete_recording", S::DvrScheduling, Task, "id deleteFile" },
    { "init_dvr", S::DvrScheduling, Task, "" },
    { "schedule_recording", S::DvrScheduling, Task, "request" },
    { "update_dvr_stream_url", S::DvrScheduling, Task, "scheduleId streamUrl" },
    { "update_playing_stream", S::DvrScheduling, Task, "sourceId channelId channelName streamUrl isPlaying" },
    { "update_recording_title", S::DvrScheduling, Task, "id programTitle" },
    { "update_schedule_settings", S::DvrScheduling, Task, "id startPaddingSec endPaddingSec recurrence" },

    // DvrRecording
    { "cancel_recording", S::DvrRecording, Task, "id" },
    { "convert_recording", S::DvrRecording, Task, "recordingId targetFormat" },
    { "get_active_recordings", S::DvrRecording, Task, "" },
    { "get_recording_thumbnail", S::DvrRecording, Task, "recordingId" },

    // CastManager
    { "cast_connect", S::CastManager, Task, "ip port name" },
    { "cast_disconnect", S::CastManager, Task, "" },
    { "cast_get_devices", S::CastManager, Sync, "" },
    { "cast_load_media", S::CastManager, Task, "url title subtitle mimeType" },
    { "cast_pause", S::CastManager, Task, "" },
    { "cast_play", S::CastManager, Task, "" },
    { "cast_resolve_url", S::CastManager, Task, "url userAgent" },
    { "cast_seek", S::CastManager, Task, "seconds" },
    { "cast_set_volume", S::CastManager, Task, "level" },
    { "cast_start_discovery", S::CastManager, Sync, "" },
    { "cast_stop", S::CastManager, Task, "" },
    { "cast_stop_discovery", S::CastManager, Sync, "" },
    { "cast_toggle_mute", S::CastManager, Task, "" },

    // RemoteControl
    { "gamepad_debug_enabled", S::RemoteControl, Sync, "" },
    { "get_connected_gamepads", S::RemoteControl, Sync, "" },
    { "remote_ws_broadcast", S::RemoteControl, Sync, "payload" },
    { "web_serve_start", S::RemoteControl, Task, "port" },
    { "web_serve_status", S::RemoteControl, Sync, "" },
    { "web_serve_stop", S::RemoteControl, Sync, "" },

    // TvShows
    { "add_show_episodes_to_watchlist", S::TvShows, Task, "tvmazeId" },
    { "add_tv_favorite", S::TvShows, Task, "tvmazeId showName showImage channelName channelId status" },
    { "clear_show_watchlist_tracking", S::TvShows, Task, "tvmazeId" },
    { "get_calendar_episodes", S::TvShows, Task, "month" },
    { "get_episode_details", S::TvShows, Task, "tvmazeEpisodeId" },
    { "get_show_details_with_episodes", S::TvShows, Task, "tvmazeId" },
    { "get_show_watchlist_settings", S::TvShows, Task, "tvmazeId" },
    { "get_tracked_shows", S::TvShows, Task, "" },
    { "remove_tv_favorite", S::TvShows, Task, "tvmazeId" },
    { "search_tvmaze", S::TvShows, Task, "query" },
    { "set_show_channel", S::TvShows, Task, "tvmazeId channelId" },
    { "sync_tvmaze_shows", S::TvShows, Task, "" },
    { "update_show_watchlist_settings", S::TvShows, Task, "tvmazeId autoAddToWatchlist watchlistReminderEnabled watchlistReminderMinutes watchlistAutoswitchEnabled watchlistAutoswitchSeconds" },

    // Jellyfin
    { "jellyfin_append_logs", S::Jellyfin, Task, "lines" },
    { "jellyfin_clear_log_file", S::Jellyfin, Task, "" },
    { "jellyfin_confirm_playback", S::Jellyfin, Task, "url" },
    { "jellyfin_embed_close", S::Jellyfin, Task, "" },
    { "jellyfin_embed_focus_signal", S::Jellyfin, Task, "kind direction" },
    { "jellyfin_embed_is_open", S::Jellyfin, Task, "" },
    { "jellyfin_embed_nav", S::Jellyfin, Task, "action" },
    { "jellyfin_embed_notify_playback_ended", S::Jellyfin, Task, "positionTicks targetItemId" },
    { "jellyfin_embed_open", S::Jellyfin, Task, "url x y width height debugLogging" },
    { "jellyfin_embed_open_devtools", S::Jellyfin, Task, "" },
    { "jellyfin_embed_reenable", S::Jellyfin, Task, "" },
    { "jellyfin_embed_resize", S::Jellyfin, Task, "x y width height" },
    { "jellyfin_embed_set_visible", S::Jellyfin, Task, "visible" },
    { "jellyfin_machine_name", S::Jellyfin, Sync, "" },
    { "jellyfin_open_log_dir", S::Jellyfin, Task, "" },
    { "jellyfin_open_log_file", S::Jellyfin, Task, "" },
    { "jellyfin_set_debug_logging", S::Jellyfin, Task, "enabled" },

    // Downloads
    { "cancel_download", S::Downloads, Task, "id" },
    { "delete_download_file", S::Downloads, Task, "path" },
    { "download_media", S::Downloads, Task, "request" },
    { "pause_download", S::Downloads, Task, "id" },
    { "update_ytdlp", S::Downloads, Task, "" },
    { "ytdlp_info", S::Downloads, Task, "" },

    // LocalLibrary
    { "check_path_exists", S::LocalLibrary, Task, "path" },
    { "delete_opensubtitles_credentials", S::LocalLibrary, Sync, "" },
    { "get_opensubtitles_credentials", S::LocalLibrary, Sync, "" },
    { "save_opensubtitles_credentials", S::LocalLibrary, Sync, "username password" },
    { "scan_local_folder", S::LocalLibrary, Task, "folder minSizeMb" },

    // ChannelLogos
    { "clear_logo_cache", S::ChannelLogos, Task, "" },
    { "get_cached_logo_path", S::ChannelLogos, Task, "url" },
    { "get_logo_cache_stats", S::ChannelLogos, Task, "enabled maxBytes ttlDays" },
    { "prune_logo_cache", S::ChannelLogos, Task, "maxBytes ttlDays" },

    // NowPlaying
    { "discord_clear", S::NowPlaying, Sync, "" },
    { "discord_set_enabled", S::NowPlaying, Sync, "on" },
    { "discord_set_presence", S::NowPlaying, Sync, "p" },
};

}

// Splits the argument text at its spaces and returns the keys in the order they are written. For
// "url userAgent" the first pass finds the space at 3, adds "url" and cuts 4 characters; the
// second finds no space, adds "userAgent" and stops. The list is built anew on each call, but its
// elements are views into the row's text and not copies, so they must not outlive that text. For
// rows of the table, that is the whole run of the program.
std::vector<std::string_view> CommandEntry::keys() const
{
    std::vector<std::string_view> keys;
    // A view of its own, so that cutting from the front leaves the row itself unchanged.
    std::string_view rest = argument_keys;
    // With an empty argument text the body does not run at all, and a command without arguments
    // gives an empty list, not a list with one empty key.
    while (!rest.empty()) {
        auto end = rest.find(' ');
        // The last key needs no case of its own: with no space left, end is npos, and substr(0,
        // npos) takes everything that remains.
        keys.push_back(rest.substr(0, end));
        // Has to come before the cut below. npos is the largest size value, so npos + 1 wraps
        // round to 0; nothing would be removed, and the loop would add the last key again without
        // end.
        if (end == std::string_view::npos)
            break;
        // The extra 1 takes the space along with the key. A space that was found lies inside the
        // view, so end + 1 is at most its size and the cut stays in range. Without the 1, the next
        // pass would find the same space at position 0 and add empty keys for ever.
        rest.remove_prefix(end + 1);
    }
    return keys;
}

// Gives a view of the table itself, rows in written order, without copying. The span takes its
// length from the array, so a row added to the table is included with no count to update. The
// elements are const, so callers cannot alter a row through it.
std::span<const CommandEntry> command_table()
{
    return COMMANDS;
}

// Looks a command up by its full name, with case and underscores counting: "mpv_set" finds
// nothing, although "mpv_set_audio" and others begin with it. The result is null for an unknown
// name, so check it before use. Otherwise it points at the row inside the table, which the caller
// must not free.
const CommandEntry* find_command(std::string_view name)
{
    // Tests the rows one by one from the top, so the table needs no sorting, and an unknown name
    // costs a pass over all of it.
    auto found = std::find_if(std::begin(COMMANDS), std::end(COMMANDS),
        [name](const CommandEntry& entry) { return entry.name == name; });
    // The end pointer lies one past the last row and must not be read, so it is turned into null
    // here. For a plain array the search already yields a row pointer, which can be returned as it
    // is.
    return found == std::end(COMMANDS) ? nullptr : found;
}

}
