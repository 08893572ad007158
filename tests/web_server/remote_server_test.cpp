/*
 * Runs a real server inside the test process and talks to it over loopback TCP, with plain HTTP
 * requests as well as WebSocket sessions. ServerHarness starts the server on a free port and
 * records the events it raises, while RemoteClient or a bare stream plays the phone. The server
 * works on its own thread, so a test waits with wait_events, wait_log or a blocking read before it
 * checks a result that arrives later or relies on an order. Some guard tests change a limit
 * through ServerLimits or move the harness clock, so that the rule under test decides the outcome.
 */
#include "support/captured_log.h"
#include "web_server/http_routes.h"
#include "web_server/remote_server.h"

#include "remote_client.h"
#include "server_harness.h"

#include <gtest/gtest.h>

#include <thread>

namespace kemra::testing {
namespace {

using namespace std::chrono_literals;

std::string paired_target()
{
    return std::string("/api/remote?token=") + ServerHarness::TOKEN;
}

// Runs the asynchronous work of `io` to its end; the limit only keeps a
// broken server from hanging the test.
void run_all(boost::asio::io_context& io)
{
    // An io_context that has run out of work counts as stopped, and run_for would then return at
    // once without running new handlers. The restart lets a test call this several times on the
    // same context.
    io.restart();
    io.run_for(30s);
}

// Whether the server ends the connection before the limit: end of stream or
// a reset, anything but a read that went on waiting.
bool ended_by_server(beast::tcp_stream& stream, boost::asio::io_context& io)
{
    char byte;
    // Stays empty if a byte arrives or the handler never runs; both make the function answer
    // false.
    beast::error_code result;
    // Shorter than the 30 s of run_all, so a read that keeps waiting finishes with
    // beast::error::timeout instead of being left pending.
    stream.expires_after(10s);
    stream.async_read_some(boost::asio::buffer(&byte, 1), [&](beast::error_code error, std::size_t) { result = error; });
    run_all(io);
    return result && result != beast::error::timeout;
}

// Polls the log: a drain ends on the server's own thread.
bool wait_log(const CapturedLog& log, const std::string& text, std::chrono::milliseconds limit = 10s)
{
    // Uses the real clock, not the one the harness moves, because the awaited work takes real
    // time.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (log.text().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The page is the same with no token or a wrong one: the token matters only when the socket is
// opened. The table then covers unknown paths, wrong methods and the socket path without an
// upgrade.
TEST(RemoteServerRoutes, PagesSocketPathAndRefusals)
{
    ServerHarness harness;
    auto port = harness.start_any();

    for (const std::string target : { "/", "/remote", "/remote?token=wrong" }) {
        SCOPED_TRACE(target);
        auto response = http_request(port, http::verb::get, target);
        EXPECT_EQ(response.result_int(), 200);
        EXPECT_EQ(response[http::field::content_type], "text/html; charset=utf-8");
        EXPECT_EQ(response[http::field::cache_control], "no-cache, no-store, must-revalidate");
        EXPECT_EQ(response[http::field::pragma], "no-cache");
        EXPECT_EQ(response[http::field::expires], "0");
        EXPECT_EQ(response["Referrer-Policy"], "no-referrer");
        EXPECT_EQ(response.body(), web_server::companion_page());
    }

    struct Case {
        http::verb method;
        const char* target;
        unsigned status;
    };
    // Paths match exactly, so the trailing slash in "/remote/" gives 404. A known path with the
    // wrong method gives 405, and a plain GET on the socket path gives 426 because it asks for no
    // upgrade.
    for (const auto& [method, target, status] : std::vector<Case> {
             { http::verb::get, "/nothing", 404 },
             { http::verb::get, "/remote/", 404 },
             { http::verb::post, "/", 405 },
             { http::verb::delete_, "/remote", 405 },
             { http::verb::post, "/api/remote", 405 },
             { http::verb::get, "/api/remote?token=x", 426 },
         }) {
        SCOPED_TRACE(target);
        EXPECT_EQ(http_request(port, method, target).result_int(), status);
    }
}

TEST(RemoteServerRoutes, OversizedHeadersAreRefused)
{
    ServerHarness harness;
    auto port = harness.start_any();
    // A single header value of 9000 bytes takes the request head over the server's limit, and the
    // answer is a proper 431 rather than a dropped connection.
    auto response = http_request(port, http::verb::get, "/", { { "X-Filler", std::string(9000, 'a') } });
    EXPECT_EQ(response.result_int(), 431);
}

// The upgrade itself succeeds and the refusal follows as a close frame, so the phone can read the
// code and the reason. 4001 lies in the 4000 to 4999 range that WebSocket leaves to applications.
TEST(RemoteServerPairing, UnpairedSocketsCloseWith4001AndRaiseNothing)
{
    ServerHarness harness;
    auto port = harness.start_any();
    std::string upper = ServerHarness::TOKEN;
    // The token contains the letters a to f, so the upper-case copy differs from it in case alone
    // and shows that the comparison is exact.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // No token, an empty one, one in the wrong case and one with a character too many. These four
    // failures stay below the ten that get an address blocked in the guard test further down.
    for (const std::string& target : { std::string("/api/remote"), std::string("/api/remote?token="),
             "/api/remote?token=" + upper, "/api/remote?token=" + std::string(ServerHarness::TOKEN) + "0" }) {
        SCOPED_TRACE(target);
        RemoteClient phone(port, target);
        ASSERT_TRUE(phone.open());
        // What an unpaired phone sends is never relayed.
        phone.send("{\"action\":\"nav\"}");
        auto frame = phone.read();
        EXPECT_FALSE(frame.ok);
        EXPECT_EQ(frame.error, websocket::error::closed);
        EXPECT_EQ(phone.close_reason().code, 4001);
        EXPECT_EQ(phone.close_reason().reason, "not paired");
    }
    EXPECT_TRUE(harness.events("remote://client").empty());
    EXPECT_TRUE(harness.events("remote://cmd").empty());
    EXPECT_EQ(harness.server->status().connected_clients, 0u);
}

TEST(RemoteServerPairing, ClientIdsGrowAcrossRestartsAndStopEndsEveryPhone)
{
    ServerHarness harness;
    auto port = harness.start_any();
    RemoteClient first(port, paired_target());
    // Waiting here before the second phone connects fixes the ids: the first phone is 1 and the
    // second is 2.
    ASSERT_TRUE(harness.wait_events("remote://client", 1));
    RemoteClient second(port, paired_target());
    ASSERT_TRUE(harness.wait_events("remote://client", 2));
    EXPECT_EQ(harness.server->status().connected_clients, 2u);

    EXPECT_TRUE(harness.server->stop());
    EXPECT_TRUE(first.ended());
    EXPECT_TRUE(second.ended());
    // Two connections and two disconnections. The count includes earlier events, since the harness
    // never clears its record.
    ASSERT_TRUE(harness.wait_events("remote://client", 4));
    auto status = harness.server->status();
    EXPECT_FALSE(status.running);
    // A stopped server goes on reporting the port it last used.
    EXPECT_EQ(status.port, port);
    EXPECT_EQ(status.connected_clients, 0u);

    auto again = harness.start_any();
    RemoteClient third(again, paired_target());
    ASSERT_TRUE(harness.wait_events("remote://client", 5));

    std::vector<std::pair<std::string, std::uint64_t>> seen;
    for (const auto& event : harness.events("remote://client"))
        seen.emplace_back(event.payload.at("event"), event.payload.at("clientId"));
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("connected"), std::uint64_t { 1 }));
    EXPECT_EQ(seen[1], std::make_pair(std::string("connected"), std::uint64_t { 2 }));
    EXPECT_EQ(seen[2].first, "disconnected");
    EXPECT_EQ(seen[3].first, "disconnected");
    // The two sessions may end in either order, so the sum of their ids, 1 + 2, is checked instead
    // of their places.
    EXPECT_EQ(seen[2].second + seen[3].second, 3u);
    // The id count belongs to the server object and not to one run, so a phone that connects after
    // the restart gets 3 and is not mistaken for an earlier one.
    EXPECT_EQ(seen[4], std::make_pair(std::string("connected"), std::uint64_t { 3 }));
}

TEST(RemoteServerFrames, OnlyJsonTextFramesReachThePage)
{
    ServerHarness harness;
    auto port = harness.start_any();
    RemoteClient phone(port, paired_target());
    ASSERT_TRUE(harness.wait_events("remote://client", 1));

    // Three frames that must be dropped without ending the session: text that is not JSON, valid
    // JSON in a binary frame, and arrays nested 300 deep.
    phone.send("hello");
    phone.send("[1,2]", /*binary=*/true);
    phone.send(std::string(300, '[') + std::string(300, ']'));
    // Any JSON value counts as a command, not just an object; a bare number and null come through
    // as well.
    phone.send("42");
    phone.send("{\"action\":\"nav\",\"direction\":\"up\"}");
    // Frames of one socket arrive in order, so once this last one has been raised, the earlier
    // ones have been handled too and the count of exactly three is final.
    phone.send("null");
    ASSERT_TRUE(harness.wait_events("remote://cmd", 3));
    auto commands = harness.events("remote://cmd");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].payload, Json(42));
    EXPECT_EQ(commands[1].payload, (Json { { "action", "nav" }, { "direction", "up" } }));
    EXPECT_TRUE(commands[2].payload.is_null());
    EXPECT_EQ(harness.server->status().connected_clients, 1u); // nothing above closed the socket
}

TEST(RemoteServerFrames, AFrameOverTheLimitEndsTheSession)
{
    ServerHarness harness;
    auto port = harness.start_any();
    RemoteClient phone(port, paired_target());
    ASSERT_TRUE(harness.wait_events("remote://client", 1));
    // A valid JSON string of 65536 letters and two quotes, 65538 bytes in all, so its size is the
    // only ground for refusing it.
    phone.send("\"" + std::string(64 * 1024, 'a') + "\"");
    EXPECT_TRUE(phone.ended());
    // The second event is the disconnection, so the session was given up and not merely the frame.
    ASSERT_TRUE(harness.wait_events("remote://client", 2));
    EXPECT_TRUE(harness.events("remote://cmd").empty());
}

TEST(RemoteServerBroadcast, EveryPhoneGetsTheTextUnchangedInOrder)
{
    ServerHarness harness;
    harness.server->broadcast("nobody listens"); // no server: dropped
    auto port = harness.start_any();
    RemoteClient first(port, paired_target());
    RemoteClient second(port, paired_target());
    // A broadcast reaches the sessions that exist at that moment, so both phones must be
    // registered before the first one is sent.
    ASSERT_TRUE(harness.wait_events("remote://client", 2));
    harness.server->broadcast("abc");
    harness.server->broadcast("{\"type\":\"state\"}");
    // The first frame each phone reads is "abc", which also shows that the text broadcast before
    // the start was not kept for later.
    for (auto* phone : { &first, &second }) {
        EXPECT_EQ(phone->read().text, "abc");
        EXPECT_EQ(phone->read().text, "{\"type\":\"state\"}");
    }
}

// The slow phone never reads. The fast one must keep receiving while the server gives up on the
// slow one, so a full backlog may cost only its own session.
TEST(RemoteServerBroadcast, APhoneThatFallsBehindIsDisconnectedAlone)
{
    ServerHarness harness;
    auto port = harness.start_any();
    RemoteClient slow(port, paired_target());
    ASSERT_TRUE(harness.wait_events("remote://client", 1));
    RemoteClient fast(port, paired_target());
    ASSERT_TRUE(harness.wait_events("remote://client", 2));
    // The first recorded event belongs to the slow phone because the fast one connected only after
    // it had been seen.
    auto slow_id = harness.events("remote://client")[0].payload.at("clientId").get<std::uint64_t>();

    // Large messages fill the slow phone's socket buffers, after which its
    // backlog grows; the fast phone takes each batch before the next.
    const std::string message(60 * 1024, 'x');
    bool slow_gone = false;
    // At most 40 batches of 50 messages of 61440 bytes, about 117 MiB for each phone, so the loop
    // ends even if the slow phone is never dropped.
    for (int batch = 0; batch < 40 && !slow_gone; ++batch) {
        // The fast phone does not read during a batch, so 50 messages must fit in what the server
        // lets one phone fall behind. A larger batch could cut off the fast phone as well.
        for (int i = 0; i < 50; ++i)
            harness.server->broadcast(message);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(fast.read().text.size(), message.size());
        for (const auto& event : harness.events("remote://client"))
            slow_gone |= event.payload.at("event") == "disconnected" && event.payload.at("clientId") == slow_id;
    }
    EXPECT_TRUE(slow_gone);
    // Two connections and one disconnection, so the fast phone was not dropped along the way.
    EXPECT_EQ(harness.events("remote://client").size(), 3u);
    EXPECT_EQ(harness.server->status().connected_clients, 1u);
    harness.server->broadcast("still here");
    EXPECT_EQ(fast.read().text, "still here");
}

TEST(RemoteServerLifecycle, SamePortKeepsTheServerAnotherMovesIt)
{
    CapturedLog log({ "kemra::web_server" });
    ServerHarness harness;
    auto port = harness.start_any();
    // Starting again on the port in use succeeds and reports the running server without spawning a
    // new task.
    auto same = harness.server->start(port);
    ASSERT_TRUE(same);
    EXPECT_TRUE(same.value().running);
    EXPECT_EQ(same.value().port, port);
    // Tasks are numbered from 0, so #1 would be a second one. It appears only after the move to
    // another port below.
    EXPECT_EQ(log.text().find("spawning server task #1"), std::string::npos);

    RemoteClient phone(port, paired_target());
    ASSERT_TRUE(harness.wait_events("remote://client", 1));
    auto other = unused_port();
    auto moved = harness.server->start(other);
    ASSERT_TRUE(moved);
    EXPECT_TRUE(moved.value().running);
    EXPECT_EQ(moved.value().port, other);
    // Moving to another port ends the sessions on the old one; a phone has to connect again.
    EXPECT_TRUE(phone.ended());
    EXPECT_TRUE(wait_log(log, fmt::format("stop verified: port {} is free", port)));
    // No polling is needed here, as this line is written before start returns, unlike the check of
    // the old port above.
    EXPECT_NE(log.text().find(fmt::format("spawning server task #1 on 0.0.0.0:{}", other)), std::string::npos);
    EXPECT_EQ(http_request(other, http::verb::get, "/").result_int(), 200);
    EXPECT_TRUE(harness.server->status().running); // the old task's end leaves the newer server's flag
}

TEST(RemoteServerLifecycle, ABusyPortFailsAfterThirtyAttemptsWithTheHolder)
{
    CapturedLog log({ "kemra::web_server" });
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port, which this acceptor then holds for the whole test
    // so that every bind attempt fails.
    boost::asio::ip::tcp::acceptor holder(io, { boost::asio::ip::address_v4::any(), 0 });
    auto port = holder.local_endpoint().port();

    ServerHarness harness;
    auto started = harness.server->start(port);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().message,
        fmt::format("Failed to bind port {}: Address already in use (holder: another process or an untracked server task) "
                    "(spawned_total=0 tracked_alive=0)",
            port));
    // The harness's sleep only counts its calls, so the whole series of retries runs without real
    // waiting.
    EXPECT_EQ(harness.sleeps.load(), 30);
    auto text = log.text();
    EXPECT_NE(text.find(fmt::format("bind 0.0.0.0:{} failed (attempt 1): Address already in use", port)), std::string::npos);
    EXPECT_NE(text.find(fmt::format("bind 0.0.0.0:{} failed (attempt 30): Address already in use", port)), std::string::npos);
    // The attempts in between are not logged one by one. The closing bracket matters: without it
    // the search would also match attempts 20 to 29.
    EXPECT_EQ(text.find("(attempt 2)"), std::string::npos);
    EXPECT_FALSE(harness.server->status().running);
    // A failed start does not take over the requested port; the status still shows the default.
    EXPECT_EQ(harness.server->status().port, web_server::DEFAULT_REMOTE_PORT);
}

// The stop comes from inside the start, between two bind attempts. A start that overlooked it
// would bind the freed port on its next attempt and leave a server running that the caller had
// asked to stop.
TEST(RemoteServerLifecycle, AStopDuringAStartWins)
{
    boost::asio::io_context io;
    auto holder = std::make_unique<boost::asio::ip::tcp::acceptor>(
        io, boost::asio::ip::tcp::endpoint { boost::asio::ip::address_v4::any(), 0 });
    auto port = holder->local_endpoint().port();

    ServerHarness harness;
    harness.on_sleep = [&] {
        // The harness raises the counter before it calls this hook, so the first sleep sees 1 and
        // later sleeps do nothing.
        if (harness.sleeps == 1) {
            harness.server->stop();
            holder.reset(); // the port would be free for the next attempt
        }
    };
    auto started = harness.server->start(port);
    // A start that was overtaken by a stop is not an error: it returns a status whose running flag
    // is false.
    ASSERT_TRUE(started);
    EXPECT_FALSE(started.value().running);
    EXPECT_FALSE(harness.server->status().running);
    // Nothing listens on the port any more, so the connect inside http_request throws.
    EXPECT_THROW(http_request(port, http::verb::get, "/"), boost::system::system_error);
}

TEST(RemoteServerLifecycle, StopWithNothingRunningStillChecksThePort)
{
    CapturedLog log({ "kemra::web_server" });
    ServerHarness harness;
    // False tells the caller that there was no server to stop.
    EXPECT_FALSE(harness.server->stop());
    EXPECT_NE(log.text().find("stop: no server tasks tracked"), std::string::npos);
    EXPECT_TRUE(wait_log(log, "port 11470"));
}

TEST(RemoteServerGuard, RepeatedWrongTokensBlockTheAddressForAMinute)
{
    ServerHarness harness;
    auto port = harness.start_any();
    for (int i = 0; i < 10; ++i) {
        RemoteClient guess(port, "/api/remote?token=guess" + std::to_string(i));
        ASSERT_TRUE(guess.open());
        // Waits for the close before moving the clock, so the guesses come one at a time at 0, 5,
        // 10 and so on up to 45 s.
        EXPECT_TRUE(guess.ended());
        harness.advance(5s);
    }
    // Even the right token is refused while the address is blocked, and this time by HTTP status
    // before any upgrade.
    EXPECT_EQ(RemoteClient(port, paired_target()).refused, 429u);
    EXPECT_EQ(http_request(port, http::verb::get, "/").result_int(), 200); // the page itself stays reachable
    // Blocked from the tenth failure (45 s in) for a minute.
    harness.advance(50s);
    // The loop left the clock at 50 s, so it now reads 100 s, still inside the block that lasts
    // from 45 to 105 s.
    EXPECT_EQ(RemoteClient(port, paired_target()).refused, 429u);
    // At 106 s the block is over and the right token pairs again.
    harness.advance(6s);
    RemoteClient phone(port, paired_target());
    EXPECT_TRUE(phone.open());
    EXPECT_TRUE(harness.wait_events("remote://client", 1));
}

TEST(RemoteServerGuard, OriginMustBeTheServerItself)
{
    ServerHarness harness;
    auto port = harness.start_any();
    auto own = "http://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(RemoteClient(port, paired_target(), { { "Origin", "http://evil.example" } }).refused, 403u);
    // This origin begins with the server's own, so a check that compared only the beginning would
    // let it in. Phones in the other tests send no Origin at all and are accepted.
    EXPECT_EQ(RemoteClient(port, paired_target(), { { "Origin", own + ".evil.example" } }).refused, 403u);
    RemoteClient phone(port, paired_target(), { { "Origin", own } });
    EXPECT_TRUE(phone.open());
    EXPECT_TRUE(harness.wait_events("remote://client", 1));
}

TEST(RemoteServerGuard, PairedSessionsAreCapped)
{
    web_server::ServerLimits limits;
    limits.max_paired_sessions = 2;
    ServerHarness harness(limits);
    auto port = harness.start_any();
    RemoteClient first(port, paired_target());
    RemoteClient second(port, paired_target());
    // Both sessions must be counted before the third phone asks, or it might still find a free
    // place.
    ASSERT_TRUE(harness.wait_events("remote://client", 2));
    EXPECT_EQ(RemoteClient(port, paired_target()).refused, 503u);
}

TEST(RemoteServerGuard, AFloodFromOneAddressLeavesOtherClientsServed)
{
    web_server::ServerLimits limits;
    limits.request_deadline = 1h; // only the per-address limit closes sockets here
    ServerHarness harness(limits);
    auto port = harness.start_any();
    auto phone_address = loopback_address(2);
    RemoteClient paired(port, paired_target(), {}, phone_address);
    ASSERT_TRUE(harness.wait_events("remote://client", 1));

    // Twenty idle sockets from one address, more than every other limit allows.
    boost::asio::io_context io;
    // Holds the sockets open for the whole test; destroying a stream would close its connection
    // and free its place.
    std::vector<std::unique_ptr<beast::tcp_stream>> flood;
    for (int i = 0; i < 20; ++i) {
        flood.push_back(std::make_unique<beast::tcp_stream>(io));
        connect_from(*flood.back(), port, address_v4::loopback());
    }
    // Accepted in order: the fifth and later are closed at once.
    for (std::size_t i = 4; i < flood.size(); ++i)
        EXPECT_TRUE(ended_by_server(*flood[i], io)) << i;

    EXPECT_EQ(http_request(port, http::verb::get, "/remote", {}, phone_address).result_int(), 200);
    RemoteClient second(port, paired_target(), {}, phone_address);
    ASSERT_TRUE(harness.wait_events("remote://client", 2));
    harness.server->broadcast("still here");
    EXPECT_EQ(paired.read().text, "still here");
    EXPECT_EQ(second.read().text, "still here");
    paired.send("42");
    ASSERT_TRUE(harness.wait_events("remote://cmd", 1));

    // The four kept are served like any client once they speak.
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        http::request<http::empty_body> request { http::verb::get, "/", 11 };
        request.set(http::field::host, "127.0.0.1");
        http::write(*flood[i], request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(*flood[i], buffer, response);
        EXPECT_EQ(response.result_int(), 200);
    }
}

TEST(RemoteServerGuard, ARequestThatDoesNotArriveInTimeIsCutOff)
{
    web_server::ServerLimits limits;
    // The harness clock stands still in this test, yet the cut-off comes, so this deadline runs on
    // real time.
    limits.request_deadline = 100ms;
    ServerHarness harness(limits);
    auto port = harness.start_any();
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    struct Case {
        const char* what;
        std::string sent;
        bool answered;
    };
    // The first 20 bytes are the request line with its line end, 16 bytes, and the word "Host", so
    // the head stays incomplete. The third case shows that the deadline also covers the wait for a
    // next request.
    for (const auto& c : { Case { "silence", "", false }, Case { "half a head", request.substr(0, 20), false },
             Case { "silence after an answer", request, true } }) {
        SCOPED_TRACE(c.what);
        boost::asio::io_context io;
        beast::tcp_stream stream(io);
        connect_from(stream, port, address_v4::loopback());
        if (!c.sent.empty())
            boost::asio::write(stream, boost::asio::buffer(c.sent));
        if (c.answered) {
            beast::flat_buffer buffer;
            http::response<http::string_body> response;
            http::read(stream, buffer, response);
            EXPECT_EQ(response.result_int(), 200);
            // The answer promised to keep the connection open, so the close that follows comes
            // from the deadline and not from the end of the exchange.
            EXPECT_TRUE(response.keep_alive());
        }
        EXPECT_TRUE(ended_by_server(stream, io));
    }
}

// Many upgrades can pass the first check of the cap before any of them is counted as a session.
// The test accepts either way of turning a phone away, a 503 or a close after the handshake, but
// insists on exactly 16 sessions.
TEST(RemoteServerGuard, SimultaneousUpgradesNeverPassTheSessionCap)
{
    constexpr std::size_t CAP = 16;
    constexpr std::size_t PHONES = 40;
    web_server::ServerLimits limits;
    limits.max_other_connections = 64; // every handshake in flight at once
    ServerHarness harness(limits);
    // The numbers below rest on the default cap, so a changed default fails here instead of in a
    // confusing count.
    ASSERT_EQ(limits.max_paired_sessions, CAP);
    auto port = harness.start_any();

    // Each phone from its own address; every request is written before any
    // answer is read.
    boost::asio::io_context io;
    std::vector<std::unique_ptr<websocket::stream<beast::tcp_stream>>> phones;
    // Sized in advance and never resized, because the pending handshakes keep references to the
    // elements.
    std::vector<websocket::response_type> answers(PHONES);
    std::vector<beast::error_code> handshakes(PHONES);
    for (std::size_t i = 0; i < PHONES; ++i) {
        phones.push_back(std::make_unique<websocket::stream<beast::tcp_stream>>(io));
        connect_from(beast::get_lowest_layer(*phones.back()), port, loopback_address(static_cast<unsigned>(2 + i)));
    }
    for (std::size_t i = 0; i < PHONES; ++i)
        phones[i]->async_handshake(answers[i], "127.0.0.1:" + std::to_string(port), paired_target(),
            [&handshakes, i](beast::error_code error) { handshakes[i] = error; });
    run_all(io);

    ASSERT_TRUE(harness.wait_events("remote://client", CAP));
    harness.server->broadcast("counted");
    std::vector<beast::flat_buffer> buffers(PHONES);
    // The optional tells a read that never finished, which stays unset, from one that succeeded
    // with an empty error code.
    std::vector<std::optional<beast::error_code>> reads(PHONES);
    for (std::size_t i = 0; i < PHONES; ++i) {
        // An error here means the server refused the upgrade itself, so there is no socket to read
        // from.
        if (handshakes[i]) {
            EXPECT_EQ(answers[i].result_int(), 503u) << i;
            continue;
        }
        beast::get_lowest_layer(*phones[i]).expires_after(10s);
        phones[i]->async_read(buffers[i], [&reads, i](beast::error_code error, std::size_t) { reads[i] = error; });
    }
    run_all(io);

    // A phone that upgraded is either a session, which hears the broadcast,
    // or one the cap turned away after its handshake.
    std::size_t sessions = 0;
    for (std::size_t i = 0; i < PHONES; ++i) {
        if (handshakes[i])
            continue;
        SCOPED_TRACE(i);
        ASSERT_TRUE(reads[i]);
        if (!*reads[i]) {
            EXPECT_EQ(beast::buffers_to_string(buffers[i].data()), "counted");
            ++sessions;
        } else {
            EXPECT_EQ(*reads[i], websocket::error::closed);
            EXPECT_EQ(phones[i]->reason().code, websocket::close_code::try_again_later);
        }
    }
    // The cap is confirmed from three sides: phones that heard the broadcast, connection events
    // raised and the server's own count.
    EXPECT_EQ(sessions, CAP);
    EXPECT_EQ(harness.events("remote://client").size(), CAP);
    EXPECT_EQ(harness.server->status().connected_clients, CAP);
}

TEST(RemoteServerStatus, ReportsRunningPortAndTheTwoAddresses)
{
    ServerHarness harness;
    auto before = harness.server->status();
    EXPECT_FALSE(before.running);
    EXPECT_EQ(before.port, 11470);
    EXPECT_EQ(before.remote_url, std::string("http://127.0.0.1:11470/remote?token=") + ServerHarness::TOKEN);
    // With a loopback address as the local one, both URLs would be the same, so it is listed once.
    EXPECT_EQ(before.all_urls, std::vector<std::string> { before.remote_url });

    auto lan = web_server::make_status(true, 11471, "192.168.1.20", 2, "t");
    EXPECT_EQ(lan.remote_url, "http://192.168.1.20:11471/remote?token=t");
    // The address on the local network comes first, followed by loopback on the same port.
    EXPECT_EQ(lan.all_urls, (std::vector<std::string> { lan.remote_url, "http://127.0.0.1:11471/remote?token=t" }));
    auto json = web_server::to_json(lan);
    EXPECT_EQ(json.at("connected_clients"), 2);
    EXPECT_EQ(json.at("local_ip"), "192.168.1.20");
    EXPECT_EQ(json.at("token"), "t");
    // The exact size makes an added or lost key fail the test, even one not checked by name.
    EXPECT_EQ(json.size(), 7u);
}

}
}
