#pragma once

#include "core/result.h"
#include "sync_provider/provider_http.h"
#include "sync_provider/sync.h"
#include "sync_provider/sync_results.h"

#include <chrono>
#include <functional>

namespace kemra::dvr {
class DvrDatabase;
}

namespace kemra::sync_provider {

// The time a new title without its own `added` is stamped with.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// Reads an account's movie (or series) categories and titles through the
// player API and writes them: the categories first, then the titles. Nothing
// is written unless both lists were read; nothing is ever deleted. The answer
// lists the ids written, for the caller's clean-up of missing ones.
Result<XtreamVodSyncResult> sync_xtream_vod_movies(const dvr::DvrDatabase& database, const XtreamSyncRequest& request,
    const ProviderHttpOptions& options = {}, const WallClock& now = {});
Result<XtreamVodSyncResult> sync_xtream_vod_series(const dvr::DvrDatabase& database, const XtreamSyncRequest& request,
    const ProviderHttpOptions& options = {}, const WallClock& now = {});

}
