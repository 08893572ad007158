#pragma once

#include "dvr/database.h"
#include "tvmaze/client.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::tvmaze {

struct RefreshTiming {
    std::chrono::milliseconds interval { std::chrono::hours(24) };
    std::chrono::milliseconds spacing { std::chrono::milliseconds(500) };
};

// Asked at each cycle whether the refresh is wanted (the user's auto-sync
// toggle); absent means always.
using RefreshWanted = std::function<bool()>;

// The daily refresh of running tracked shows' episodes: a day after it
// starts, and every day after, each running show's episodes are fetched
// again and replace the stored ones, unless the auto-sync toggle is off at
// that moment. It sleeps on a thread of its own, which ends when the object
// goes.
class TvShowRefresh {
public:
    TvShowRefresh(std::shared_ptr<dvr::DvrDatabase> database, TvmazeEndpoint endpoint, RefreshTiming timing = {},
        RefreshWanted wanted = {});
    ~TvShowRefresh();
    TvShowRefresh(const TvShowRefresh&) = delete;
    TvShowRefresh& operator=(const TvShowRefresh&) = delete;

private:
    void run(std::stop_token stop);
    void refresh_once(std::stop_token stop);
    // False when asked to stop meanwhile.
    bool pause(std::stop_token stop, std::chrono::milliseconds duration);

    std::shared_ptr<dvr::DvrDatabase> m_database;
    TvmazeEndpoint m_endpoint;
    RefreshTiming m_timing;
    RefreshWanted m_wanted;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    // Last: the thread uses the members above.
    std::jthread m_thread;
};

// The user's `tvCalendarAutoSync` toggle as stored now; on when unset or not a boolean.
bool tv_calendar_auto_sync(shell::AppHandle& app);

// Starts the refresh once for the program (managed as TvShowRefresh), gated
// by the `tvCalendarAutoSync` setting (on when unset); a second call while one
// runs starts nothing and answers false.
bool start_tvmaze_background_sync(shell::AppHandle& app, std::shared_ptr<dvr::DvrDatabase> database);

}
