/*
 * Runs the TVmaze client functions against a fake HTTP server and compares both the parsed answers
 * and the exact error texts. A test registers routes first, then calls a client function with an
 * endpoint pointing at that server, and finally reads the result or the requests the server
 * recorded. The error texts tell a refused or stalled request from a cut body, an undecodable
 * reply, a redirect loop, a bad status or an oversized body. The last test needs no server and
 * checks where the endpoint gets its address and timeouts.
 */
#include "core/percent_encoding.h"
#include "fakes/fake_http_server.h"
#include "fakes/socket_util.h"
#include "tvmaze/client.h"

#include <gtest/gtest.h>

namespace kemra::tvmaze {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

FakeResponse json(std::string body, int status = 200)
{
    return FakeResponse { status, { { "Content-Type", "application/json" } }, std::move(body) };
}

class TvmazeClient : public ::testing::Test {
protected:
    TvmazeEndpoint endpoint_at(const std::string& base) const
    {
        TvmazeEndpoint endpoint;
        endpoint.base_url = base;
        // Half a second keeps the stalled replies below from holding up the run; a test that moves
        // large bodies has to raise total_timeout itself.
        endpoint.connect_timeout = std::chrono::milliseconds(500);
        endpoint.total_timeout = std::chrono::milliseconds(500);
        return endpoint;
    }
    TvmazeEndpoint endpoint() const { return endpoint_at(server.url("")); }
    std::vector<std::string> targets() const
    {
        std::vector<std::string> out;
        for (const auto& request : server.requests())
            out.push_back(request.target);
        return out;
    }

    FakeHttpServer server;
};

TEST_F(TvmazeClient, SearchSendsTheQueryFormEncoded)
{
    server.route("/search/shows", [](const FakeRequest&) { return json("[]"); });
    EXPECT_EQ(form_urlencode("law & order"), "law+%26+order");
    // The bytes * - . _ stay as they are while ~ is escaped, as in HTML form encoding, and é goes
    // out as its two UTF-8 bytes, C3 and A9.
    EXPECT_EQ(form_urlencode("a*b-c._~é"), "a*b-c._%7E%C3%A9");
    ASSERT_TRUE(search_tvmaze(endpoint(), "law & order").value().empty());
    ASSERT_TRUE(search_tvmaze(endpoint(), ""));
    EXPECT_EQ(targets(), (std::vector<std::string> { "/search/shows?q=law+%26+order", "/search/shows?q=" }));
}

TEST_F(TvmazeClient, EachFailureClassHasItsOwnText)
{
    server.route("/search/shows", [](const FakeRequest& request) {
        const auto& q = request.query.at("q");
        if (q == "hang")
            return FakeResponse { .stall_before_head = true };
        // The head promises 100 bytes but the body has only 9, so the failure comes while reading
        // the body and not while sending.
        if (q == "cut")
            return FakeResponse { 200, { { "Content-Length", "100" } }, "[{\"score\"", {}, {}, true };
        if (q == "loop")
            return FakeResponse { 302, { { "Location", "/search/shows?q=loop" } }, "" };
        if (q == "html")
            return FakeResponse { 503, {}, "<html>busy</html>" };
        return json(R"({"status": 404})", 404);
    });

    std::uint16_t refused_port = 0;
    {
        // Listening stores the port number in refused_port; the listener goes out of scope with
        // the block, so the later connection finds nobody there.
        auto closed = fakes::listen_loopback(refused_port);
    }
    auto refused = endpoint_at(fmt::format("http://127.0.0.1:{}", refused_port));
    EXPECT_EQ(search_tvmaze(refused, "x").error().message,
        fmt::format("error sending request for url (http://127.0.0.1:{}/search/shows?q=x)", refused_port));
    // A reply that never starts runs into the 500 ms total timeout and gets the same text as a
    // refused connection.
    EXPECT_EQ(search_tvmaze(endpoint(), "hang").error().message,
        fmt::format("error sending request for url ({}/search/shows?q=hang)", server.url("")));
    EXPECT_EQ(search_tvmaze(endpoint(), "cut").error().message, "request or response body error");
    // Search does not report the HTTP status: a 503 with HTML and a 404 with a JSON object both
    // fail because the body is not a list of hits.
    EXPECT_EQ(search_tvmaze(endpoint(), "html").error().message, "error decoding response body");
    EXPECT_EQ(search_tvmaze(endpoint(), "other").error().message, "error decoding response body");
    EXPECT_EQ(search_tvmaze(endpoint(), "loop").error().message,
        fmt::format("error following redirect for url ({}/search/shows?q=loop)", server.url("")));
}

TEST_F(TvmazeClient, DetailsNeedBothAnswersThroughOneSession)
{
    server.route("/shows/5", [](const FakeRequest&) { return json(R"({"id": 5, "name": "Five"})"); });
    server.route("/shows/5/episodes", [](const FakeRequest&) { return json(R"([{"id": 50, "number": 1}, {"id": 51}])"); });
    server.route("/shows/6", [](const FakeRequest&) { return json(R"({"id": 6, "name": "Six"})"); });
    server.route("/shows/6/episodes", [](const FakeRequest&) { return FakeResponse { .stall_before_head = true }; });
    server.route("/shows/-7", [](const FakeRequest&) { return json(R"({"status": 404, "message": "Not Found"})", 404); });

    auto five = get_show_details_with_episodes(endpoint(), 5);
    ASSERT_TRUE(five) << five.error().message;
    EXPECT_EQ(five.value().details.name, "Five");
    ASSERT_EQ(five.value().episodes.size(), 2u);
    EXPECT_EQ(five.value().episodes[0].number, 1);

    auto six = get_show_details_with_episodes(endpoint(), 6);
    // The details of show 6 arrive, but the stalled episode request fails the whole call, and the
    // error names the second URL.
    EXPECT_EQ(six.error().message, fmt::format("error sending request for url ({}/shows/6/episodes)", server.url("")));

    // The 404 body is valid JSON without id and name, so it fails as show details, and the call
    // ends before asking for episodes.
    EXPECT_EQ(get_show_details_with_episodes(endpoint(), -7).error().message, "error decoding response body");
    auto sent = targets();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "/shows/-7/episodes"), 0) << "no episode request after bad details";
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "/shows/-7"), 1);
}

TEST_F(TvmazeClient, EpisodeDetailsAnswerTheServicesJsonButNotItsErrors)
{
    server.route("/episodes/1", [](const FakeRequest&) { return json(R"({"z": 1, "a": {"y": 2.5, "b": [1]}, "a2": 18446744073709551615, "d": 1, "d": 2})"); });
    server.route("/episodes/2", [](const FakeRequest&) { return json(R"({"name": "Not Found", "status": 404})", 404); });
    server.route("/episodes/3", [](const FakeRequest&) { return FakeResponse { 200, {}, "not json" }; });

    auto one = get_episode_details(endpoint(), 1);
    ASSERT_TRUE(one) << one.error().message;
    // Keys come out sorted, the last of two equal keys wins (d is 2), and 18446744073709551615,
    // the largest unsigned 64-bit value, survives as an integer.
    EXPECT_EQ(one.value().dump(), R"({"a":{"b":[1],"y":2.5},"a2":18446744073709551615,"d":2,"z":1})");
    // Unlike search, this call reports the status: the body is sound JSON, yet the 404 makes it an
    // error.
    EXPECT_EQ(get_episode_details(endpoint(), 2).error().message,
        fmt::format("HTTP status 404 for url ({}/episodes/2)", server.url("")));
    EXPECT_EQ(get_episode_details(endpoint(), 3).error().message, "error decoding response body");
}

TEST_F(TvmazeClient, FetchedEpisodesKeepTheirOrderAndLoseTheirSummaries)
{
    server.route("/shows/8/episodes", [](const FakeRequest&) {
        return json(R"([{"id": 2, "summary": "s", "airdate": "2025-01-02"}, {"id": 1, "season": 1, "number": 3}])");
    });
    server.route("/shows/9/episodes", [](const FakeRequest&) { return json("[]"); });
    auto rows = fetch_show_episodes(endpoint(), 8).value();
    ASSERT_EQ(rows.size(), 2u);
    // Id 2 stays ahead of id 1, as sent, and the summary has no place in the row; keys the service
    // left out become nullopt.
    EXPECT_EQ(rows[0], (EpisodeRow { 2, std::nullopt, "2025-01-02", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt }));
    EXPECT_EQ(rows[1].number, 3);
    EXPECT_TRUE(fetch_show_episodes(endpoint(), 9).value().empty());
}

TEST_F(TvmazeClient, AnswersAreBoundedEpisodeListsMoreLoosely)
{
    // A JSON list of `bytes` bytes.
    auto list_of_size = [](std::size_t bytes) { return json("[" + std::string(bytes - 2, ' ') + "]"); };
    // Brackets around spaces are a valid empty list, so only the size, one byte over the limit,
    // can make these answers fail.
    server.route("/search/shows", [&](const FakeRequest&) { return list_of_size(ANSWER_MAX_BODY_BYTES + 1); });
    server.route("/shows/10", [&](const FakeRequest&) { return list_of_size(ANSWER_MAX_BODY_BYTES + 1); });
    server.route("/shows/11/episodes", [&](const FakeRequest&) { return list_of_size(ANSWER_MAX_BODY_BYTES + 1); });
    server.route("/shows/12/episodes", [&](const FakeRequest&) { return list_of_size(EPISODES_MAX_BODY_BYTES + 1); });
    server.route("/episodes/13", [&](const FakeRequest&) { return list_of_size(ANSWER_MAX_BODY_BYTES + 1); });
    auto generous = endpoint();
    // 500 ms could run out while megabytes are still arriving, which would hide the size error
    // behind a timeout.
    generous.total_timeout = std::chrono::seconds(30);

    const std::string answer_limit = "HTTP request failed: Response body exceeds the limit of 8 MiB";
    EXPECT_EQ(search_tvmaze(generous, "big").error().message, answer_limit);
    EXPECT_EQ(get_show_details_with_episodes(generous, 10).error().message, answer_limit);
    EXPECT_EQ(get_episode_details(generous, 13).error().message, answer_limit);
    // The same size that was refused three times above passes here, because episode lists have
    // their own limit of 64 MiB.
    auto within = fetch_show_episodes(generous, 11);
    ASSERT_TRUE(within) << within.error().message;
    EXPECT_TRUE(within.value().empty());
    EXPECT_EQ(fetch_show_episodes(generous, 12).error().message,
        "HTTP request failed: Response body exceeds the limit of 64 MiB");
}

TEST(TvmazeEndpoint, TakesItsAddressFromTheTable)
{
    auto built_in = tvmaze_endpoint(Endpoints::built_in());
    EXPECT_EQ(built_in.base_url, "https://api.tvmaze.com");
    EXPECT_EQ(built_in.total_timeout, std::chrono::seconds(30));
    EXPECT_EQ(built_in.connect_timeout, std::chrono::seconds(10));
    // The lookup stands in for the environment: it says 1 for the test automation variable and
    // gives the address table for any other name.
    auto start = Endpoints::from_environment([](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == TEST_AUTOMATION_VARIABLE)
            return "1";
        return R"({"tvmaze":"http://127.0.0.1:9"})";
    });
    EXPECT_EQ(tvmaze_endpoint(start.table).base_url, "http://127.0.0.1:9");
}

}
}
