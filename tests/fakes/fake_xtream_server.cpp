/*
 * Answers an Xtream Codes player API from one account held in memory. The constructor registers a
 * single handler, answer(), which checks the credentials, picks the reply by the request's
 * `action` and builds it, mostly through json_answer(). Requests and set_account() share the
 * account under one mutex, so a test can swap it between requests. Category lists follow their
 * configured status and delay, while content lists can also stall or be reset.
 */
#include "fakes/fake_xtream_server.h"

#include "core/json.h"

namespace kemra::fakes {

namespace {

// A positive delay turns the body into two chunks, so the client meets a pause inside the JSON:
// `[]` becomes `[` and `]`. A body under two bytes can't be split and goes out whole.
FakeResponse json_answer(int status, std::string body, std::chrono::milliseconds delay)
{
    FakeResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", "application/json");
    if (delay.count() > 0 && body.size() > 1) {
        auto half = body.size() / 2;
        response.chunks = { body.substr(0, half), body.substr(half) };
        response.chunk_delay = delay;
    } else {
        response.body = std::move(body);
    }
    return response;
}

}

FakeXtreamServer::FakeXtreamServer(FakeXtreamAccount account)
    : m_account(std::move(account))
{
    m_http.route("/player_api.php", [this](const FakeRequest& request) { return answer(request); });
}

void FakeXtreamServer::set_account(FakeXtreamAccount account)
{
    std::lock_guard lock(m_mutex);
    m_account = std::move(account);
}

FakeResponse FakeXtreamServer::answer(const FakeRequest& request)
{
    auto query = [&](const char* key) {
        auto found = request.query.find(key);
        return found == request.query.end() ? std::string() : found->second;
    };
    // Only the answer asked for is copied out: catalogue lists can be large.
    std::lock_guard lock(m_mutex);
    // A reference, so it may be used only while the lock above is held; the replies copy what they
    // need from it.
    const auto& account = m_account;
    if (query("username") != account.username || query("password") != account.password)
        return json_answer(200, R"({"user_info":{"auth":0}})", {});
    auto action = query("action");
    if (action.empty()) {
        Json info = { { "user_info", { { "username", account.username }, { "auth", 1 }, { "status", "Active" }, { "max_connections", "1" } } },
            { "server_info", { { "url", "127.0.0.1" }, { "timezone", "UTC" } } } };
        return json_answer(200, info.dump(), {});
    }
    // Stalled and reset answers announce 100 bytes more than the body has, so the client is still
    // waiting for data when the fault comes: `[]` is announced as 102 bytes.
    auto content = [&](int status, const std::string& body) {
        if (account.stall_streams || account.reset_streams) {
            FakeResponse response;
            response.headers.emplace_back("Content-Length", std::to_string(body.size() + 100));
            response.body = body;
            response.stall_after_body = account.stall_streams;
            response.reset_after_body = account.reset_streams;
            return response;
        }
        return json_answer(status, body, account.delay);
    };
    if (action == "get_live_categories")
        return json_answer(account.live_categories_status, account.live_categories, account.delay);
    if (action == "get_live_streams")
        return content(account.live_streams_status, account.live_streams);
    if (action == "get_vod_categories")
        return json_answer(account.vod_categories_status, account.vod_categories, account.delay);
    if (action == "get_vod_streams")
        return content(account.vod_streams_status, account.vod_streams);
    if (action == "get_series_categories")
        return json_answer(account.series_categories_status, account.series_categories, account.delay);
    if (action == "get_series")
        return content(account.series_status, account.series);
    return json_answer(200, "[]", {});
}

}
