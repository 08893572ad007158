#pragma once

#include "core/result.h"
#include "sync_provider/provider_http.h"
#include "sync_provider/sync_results.h"

#include <optional>
#include <string>

namespace kemra::dvr {
class DvrDatabase;
}

namespace kemra::sync_provider {

struct M3uSyncRequest {
    std::string source_id;
    std::string url;
    std::optional<std::string> user_agent;
};

struct XtreamSyncRequest {
    std::string source_id;
    std::string base_url;
    std::string username;
    std::string password;
    std::optional<std::string> user_agent;
};

// Downloads a playlist, writes its categories and then its channels, and
// answers the counts with the ids written. An answer that is no playlist is
// an error, so the caller's clean-up of missing ids cannot empty a source.
Result<M3uSyncResult> sync_m3u(
    const dvr::DvrDatabase& database, const M3uSyncRequest& request, const ProviderHttpOptions& options = {});

// Reads an account's live categories and streams through the player API and
// writes them the same way. Nothing is written unless both lists were read.
Result<XtreamSyncResult> sync_xtream(
    const dvr::DvrDatabase& database, const XtreamSyncRequest& request, const ProviderHttpOptions& options = {});

// The player-API address of one action and the stream addresses of one live
// stream and one movie, with the credentials percent-encoded.
std::string xtream_api_url(std::string_view base_url, std::string_view username, std::string_view password,
    std::string_view action);
std::string xtream_live_url(std::string_view base_url, std::string_view username, std::string_view password,
    std::string_view stream_id);
std::string xtream_movie_url(std::string_view base_url, std::string_view username, std::string_view password,
    std::string_view stream_id, std::string_view extension);

}
