/*
 * Sends requests to TVmaze and turns the JSON answers into records. Each fetching function opens a
 * Session, which builds the URL, performs the request and maps transfer failures to the fixed
 * texts; a reader then parses the body. Only get_episode_details looks at the HTTP status; for the
 * others the body alone decides.
 */
#include "tvmaze/client.h"

#include "core/json_parse.h"
#include "core/percent_encoding.h"
#include "net/http_client.h"
#include "tvmaze/read_records.h"

#include <fmt/format.h>

#include <optional>

namespace kemra::tvmaze {

namespace {

// One client per call; the two requests of a show's details share it.
class Session {
public:
    explicit Session(const TvmazeEndpoint& endpoint)
        : m_endpoint(endpoint)
    {
    }

    // The response whatever its status, or the failure in the client's words.
    Result<net::HttpResponse> get(const std::string& path, std::size_t max_body_bytes = ANSWER_MAX_BODY_BYTES)
    {
        std::string url = m_endpoint.base_url;
        // Each path brings its own leading slash, so a base ending in "//" followed by "/shows/5"
        // still joins with a single one.
        while (url.ends_with('/'))
            url.pop_back();
        url += path;
        // Created by the first get and kept for later ones; failing to create it reads like a
        // failed send.
        if (!m_client) {
            auto client = net::HttpClient::create();
            if (!client)
                return Error::format(texts::SEND_FAILED, url);
            m_client.emplace(client.release_value());
        }
        net::HttpRequest request;
        request.url = url;
        request.connect_timeout = m_endpoint.connect_timeout;
        request.total_timeout = m_endpoint.total_timeout;
        request.max_body_bytes = max_body_bytes;
        request.stop = m_endpoint.stop;
        auto response = m_client->perform(request);
        if (response)
            return response;
        // last_failure is asked right after the perform it describes, before another request can
        // replace it.
        switch (m_client->last_failure()) {
        case net::TransferFailure::Redirect:
            return Error::format(texts::REDIRECT_FAILED, url);
        case net::TransferFailure::Body:
            return Error { texts::BODY_FAILED };
        case net::TransferFailure::TooLarge:
            return response.release_error();
        default:
            return Error::format(texts::SEND_FAILED, url);
        }
    }

private:
    // Held by reference, so the endpoint must outlive the session.
    const TvmazeEndpoint& m_endpoint;
    std::optional<net::HttpClient> m_client;
};

template <typename T>
Result<T> decoded(std::optional<T> value)
{
    // Only a missing value is a failure; an empty list passes as a result.
    if (!value)
        return Error { texts::DECODE_FAILED };
    return std::move(*value);
}

Result<std::vector<TvMazeEpisode>> get_episodes(Session& session, std::int64_t tvmaze_id)
{
    // Raises the limit from the default 8,388,608 bytes to 67,108,864 for this list alone.
    auto response = KEMRA_TRY(session.get(fmt::format("/shows/{}/episodes", tvmaze_id), EPISODES_MAX_BODY_BYTES));
    return decoded(read_episodes(response.body));
}

}

TvmazeEndpoint tvmaze_endpoint(const Endpoints& endpoints)
{
    TvmazeEndpoint endpoint;
    // The stop token stays empty here; a caller that wants to cancel sets its own, as refresh_once
    // does on its copy.
    endpoint.base_url = endpoints.url(Endpoint::Tvmaze);
    return endpoint;
}

Result<std::vector<TvMazeShowResult>> search_tvmaze(const TvmazeEndpoint& endpoint, std::string_view query)
{
    Session session(endpoint);
    // Encoded because a bare & in the query would start a new parameter.
    auto response = KEMRA_TRY(session.get("/search/shows?q=" + form_urlencode(query)));
    return decoded(read_show_results(response.body));
}

Result<ShowDetailsWithEpisodes> get_show_details_with_episodes(const TvmazeEndpoint& endpoint, std::int64_t tvmaze_id)
{
    Session session(endpoint);
    auto response = KEMRA_TRY(session.get(fmt::format("/shows/{}", tvmaze_id)));
    auto details = KEMRA_TRY(decoded(read_show_details(response.body)));
    auto episodes = KEMRA_TRY(get_episodes(session, tvmaze_id));
    return ShowDetailsWithEpisodes { std::move(details), std::move(episodes) };
}

Result<Json> get_episode_details(const TvmazeEndpoint& endpoint, std::int64_t tvmaze_episode_id)
{
    Session session(endpoint);
    auto response = KEMRA_TRY(session.get(fmt::format("/episodes/{}", tvmaze_episode_id)));
    // Tested before parsing, since an error answer can be valid JSON too and would be returned as
    // an episode.
    if (!response.ok())
        return Error::format(texts::STATUS_FAILED, response.status, response.url);
    auto value = parse_json(response.body);
    if (!value)
        return Error { texts::DECODE_FAILED };
    return value.release_value();
}

Result<std::vector<EpisodeRow>> fetch_show_episodes(const TvmazeEndpoint& endpoint, std::int64_t tvmaze_id)
{
    Session session(endpoint);
    // A failure returns before any row is built, so the caller gets the whole list or an error,
    // never a part.
    auto episodes = KEMRA_TRY(get_episodes(session, tvmaze_id));
    std::vector<EpisodeRow> rows;
    rows.reserve(episodes.size());
    for (auto& episode : episodes)
        rows.push_back(to_episode_row(std::move(episode)));
    return rows;
}

}
