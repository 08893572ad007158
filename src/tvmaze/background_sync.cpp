/*
 * Runs a loop on its own thread that waits out the interval, asks whether a refresh is wanted,
 * then fetches and stores the running shows' episodes one show at a time. Both the long wait and
 * the gaps between shows go through pause, which a stop request cuts short. The same stop token
 * travels with the requests, so shutdown need not wait for a slow answer.
 */
#include "tvmaze/background_sync.h"

#include "core/log.h"
#include "dvr/tv_shows.h"
#include "settings/read_setting.h"
#include "shell/app_handle.h"
#include "tvmaze/tracked_shows.h"

namespace kemra::tvmaze {

TvShowRefresh::TvShowRefresh(
    std::shared_ptr<dvr::DvrDatabase> database, TvmazeEndpoint endpoint, RefreshTiming timing, RefreshWanted wanted)
    : m_database(std::move(database))
    , m_endpoint(std::move(endpoint))
    , m_timing(timing)
    , m_wanted(std::move(wanted))
    , m_thread([this](std::stop_token stop) { run(stop); })
{
}

TvShowRefresh::~TvShowRefresh()
{
    // The join comes from m_thread's own destructor, which runs before those of the members
    // declared above it, so run can still use them while it winds down.
    m_thread.request_stop();
    m_wake.notify_all();
}

bool TvShowRefresh::pause(std::stop_token stop, std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    // The predicate is never true, so a stray wake-up goes back to waiting and wait_for returns
    // false on time-out and stop alike; the second test tells the two apart.
    return !m_wake.wait_for(lock, stop, duration, [] { return false; }) && !stop.stop_requested();
}

void TvShowRefresh::run(std::stop_token stop)
{
    while (pause(stop, m_timing.interval)) {
        // Read each cycle, so that the toggle takes effect without a restart.
        if (!m_wanted || m_wanted())
            refresh_once(stop);
    }
}

void TvShowRefresh::refresh_once(std::stop_token stop)
{
    auto log = log::logger("kemra::tvmaze");
    log->info("[TVMaze Sync] Starting 24h episode refresh...");
    auto shows = dvr::get_running_shows(*m_database);
    if (!shows) {
        log->error("[TVMaze Sync] Failed to get shows: {}", shows.error().message);
        return;
    }
    TvmazeEndpoint endpoint = m_endpoint;
    endpoint.stop = stop;
    std::size_t refreshed = 0;
    for (const auto& show : shows.value()) {
        auto rows = fetch_show_episodes(endpoint, show.tvmaze_id);
        // Checked before the result, so a request cut short by shutdown isn't logged as a show's
        // error.
        if (stop.stop_requested())
            return;
        if (!rows) {
            log->error("[TVMaze Sync] Error for {}: {}", loggable(show.show_name), rows.error().message);
        } else {
            (void)dvr::upsert_episodes(*m_database, show.tvmaze_id, rows.value());
            (void)dvr::update_last_synced(*m_database, show.tvmaze_id);
            ++refreshed;
            log->info("[TVMaze Sync] Refreshed: {}", loggable(show.show_name));
        }
        if (!pause(stop, m_timing.spacing))
            return;
    }
    log->info("[TVMaze Sync] Done. Refreshed {} shows.", refreshed);
}

bool tv_calendar_auto_sync(shell::AppHandle& app)
{
    return settings::read_bool_setting(app, "tvCalendarAutoSync").value_or(true);
}

bool start_tvmaze_background_sync(shell::AppHandle& app, std::shared_ptr<dvr::DvrDatabase> database)
{
    if (app.state<TvShowRefresh>())
        return false;
    auto endpoint = tvmaze_endpoint(endpoints_or_built_in(app.state<Endpoints>()));
    // The refresh is managed state of `app`, so `app` outlives it.
    RefreshWanted wanted = [&app] { return tv_calendar_auto_sync(app); };
    return app.manage(std::make_shared<TvShowRefresh>(std::move(database), std::move(endpoint), RefreshTiming {}, std::move(wanted)));
}

}
