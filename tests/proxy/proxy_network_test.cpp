#include "../mpv_core/player_harness.h"
#include "fakes/fake_http_server.h"
#include "fakes/fake_socks5_proxy.h"
#include "fakes/fake_tls_front.h"
#include "net/http_client.h"
#include "platform/child_process.h"
#include "mpv_core/in_process_player.h"
#include "proxy/apply_proxy_settings.h"
#include "proxy/commands.h"
#include "proxy/connection_test.h"
#include "proxy/loopback_relay.h"
#include "proxy/process_proxy.h"
#include "proxy/proxy_config.h"
#include "proxy/proxy_settings.h"
#include "support/captured_log.h"
#include "saved_variables.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

namespace kemra::proxy {
namespace {

using namespace std::chrono_literals;

// Every character a URL would need escaped, so a password that leaks into one
// (or is cut at one) shows.
constexpr const char* USER = "kemra user";
constexpr const char* PASSWORD = "p@ss:w/rd#1";
// Names no resolver knows: only the fake proxy, which maps every name to
// 127.0.0.1, can reach its servers by them.
constexpr const char* MEDIA_HOST = "media.only-proxy.test";
constexpr const char* ECHO_HOST = "echo.only-proxy.test";

std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The proxy, a plain server and a TLS front for it, and the route to them.
struct Network {
    Network()
    {
        auto clip = std::make_shared<std::string>(file_bytes(testing::MediaClips::get().folder / "short.ts"));
        server.route("/clip.ts", [clip](const fakes::FakeRequest&) {
            return fakes::FakeResponse { 200, { { "Content-Type", "video/mp2t" } }, *clip };
        });
        server.route("/", [](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, {}, R"({"ip":"203.0.113.7"})" }; });
        server.route("/plain", [](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, {}, "hello" }; });
        server.route("/no-ip", [](const fakes::FakeRequest&) { return fakes::FakeResponse { 200, {}, R"({"ip":7})" }; });
    }

    net::ProxyRoute route(const char* password = PASSWORD) const
    {
        return { fmt::format("socks5h://127.0.0.1:{}", proxy.port()), net::ProxyCredentials { USER, password },
            NO_PROXY_LIST };
    }
    std::string http(const char* host, const std::string& path) const
    {
        return fmt::format("http://{}:{}{}", host, server.port(), path);
    }
    std::string https(const char* host, const std::string& path) const
    {
        return fmt::format("https://{}:{}{}", host, tls.port(), path);
    }
    std::vector<std::string> hosts_reached() const
    {
        std::vector<std::string> hosts;
        for (const auto& record : proxy.records()) {
            EXPECT_TRUE(record.authenticated) << record.target_host;
            EXPECT_EQ(record.user, USER);
            hosts.push_back(record.target_host);
        }
        return hosts;
    }

    testing::TempDir dir { "kemra-proxy" };
    fakes::FakeSocks5Proxy proxy { USER, PASSWORD };
    fakes::FakeHttpServer server;
    fakes::FakeTlsFront tls { server.port(), { MEDIA_HOST, ECHO_HOST }, dir / "ca.pem" };
};

std::shared_ptr<ProxyConfig> config_with(std::optional<net::ProxyRoute> route)
{
    auto config = std::make_shared<ProxyConfig>();
    config->set(std::move(route));
    return config;
}

struct Captured {
    std::optional<int> status;
    std::string output;
};

// Runs a program with exactly `environment`, its output lines captured.
Captured run_captured(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    struct Shared {
        std::mutex mutex;
        Captured captured;
        std::promise<void> ended;
    };
    auto shared = std::make_shared<Shared>();
    auto ended = shared->ended.get_future();
    platform::ChildOptions options { argv, environment };
    auto child = platform::ChildProcess::spawn(options, [shared](const platform::ChildOutput& report) {
        std::lock_guard lock(shared->mutex);
        switch (report.kind) {
        case platform::ChildOutput::Kind::Stdout:
        case platform::ChildOutput::Kind::Stderr:
            shared->captured.output += report.text + "\n";
            break;
        case platform::ChildOutput::Kind::Terminated:
            shared->captured.status = report.exit.code;
            break;
        case platform::ChildOutput::Kind::End:
            shared->ended.set_value();
            break;
        case platform::ChildOutput::Kind::Error:
            break;
        }
    });
    if (!child)
        return { std::nullopt, child.error().message };
    if (ended.wait_for(60s) != std::future_status::ready)
        child.value()->kill();
    child.value()->stop_output();
    std::lock_guard lock(shared->mutex);
    return shared->captured;
}

// The proxy variables pointed at a relay, as run() leaves them when the
// proxy is on; put back afterwards.
class RelayEnvironment {
public:
    explicit RelayEnvironment(const std::string& relay_url)
    {
        ::setenv("ALL_PROXY", relay_url.c_str(), 1);
        ::setenv("http_proxy", relay_url.c_str(), 1);
        ::setenv("https_proxy", relay_url.c_str(), 1);
        ::setenv("NO_PROXY", NO_PROXY_LIST, 1);
        ::setenv("no_proxy", NO_PROXY_LIST, 1);
    }

private:
    testing::SavedVariables m_saved { { std::begin(PROXY_VARIABLES), std::end(PROXY_VARIABLES) } };
};

TEST(ProxyNetwork, TransfersCarryTheCredentialsApartFromTheAddress)
{
    Network network;
    net::HttpClientOptions options;
    options.proxy = config_with(network.route());
    options.ca_file = network.tls.ca_file();
    auto client = net::HttpClient::create(options);
    ASSERT_TRUE(client);
    for (const auto& url : { network.http(MEDIA_HOST, "/echo"), network.https(MEDIA_HOST, "/echo") }) {
        net::HttpRequest request;
        request.url = url;
        auto response = client.value().perform(request);
        ASSERT_TRUE(response) << url << ": " << response.error().message;
        EXPECT_EQ(response.value().body, "GET\n") << url;
    }
    EXPECT_EQ(network.hosts_reached(), (std::vector<std::string> { MEDIA_HOST, MEDIA_HOST }));

    // A refused password fails the transfer, and its text does not show it.
    net::HttpClientOptions refused;
    refused.proxy = config_with(network.route("wrong:pass@"));
    net::HttpRequest request;
    request.url = network.http(MEDIA_HOST, "/echo");
    auto failed = net::fetch(request, refused);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message.find("wrong:pass"), std::string::npos) << failed.error().message;
}

TEST(ProxyNetwork, TheConnectionTestAsksTheEchoServiceThroughTheProxy)
{
    Network network;
    auto echo = [&](const std::string& path) { return EchoService { network.https(ECHO_HOST, path), network.tls.ca_file() }; };
    EXPECT_EQ(test_connection(network.route(), echo("/")).value_or("failed"), "203.0.113.7");
    EXPECT_EQ(network.hosts_reached(), (std::vector<std::string> { ECHO_HOST }));

    struct Case {
        std::optional<net::ProxyRoute> route;
        std::string path;
        std::string starts_with;
    };
    auto unusable = network.route();
    unusable.url = "socks5h://http://127.0.0.1:1";
    const Case cases[] = {
        { std::nullopt, "/", "Proxy is not enabled or proxy server field is empty" },
        { unusable, "/", "Proxy is not enabled or proxy server field is empty" },
        { network.route("wrong"), "/", "Proxy connection test failed: " },
        { network.route(), "/plain", "Failed to parse response from test server: " },
        { network.route(), "/no-ip", "IP address not found in test response" },
    };
    for (const auto& c : cases) {
        auto answer = test_connection(c.route, echo(c.path));
        ASSERT_FALSE(answer) << c.starts_with;
        EXPECT_TRUE(answer.error().message.starts_with(c.starts_with)) << answer.error().message;
        EXPECT_EQ(answer.error().message.find(PASSWORD), std::string::npos);
    }
}

TEST(ProxyNetwork, AnFfmpegChildReachesThroughTheRelayAndSeesNoPassword)
{
    Network network;
    auto relay = LoopbackRelay::bind(config_with(network.route()));
    ASSERT_TRUE(relay) << relay.error().message;
    relay.value()->start();
    RelayEnvironment environment(relay.value()->url());
    auto child_environment = stream_environment(relay.value()->url());

    for (const auto& url : { network.http(MEDIA_HOST, "/clip.ts"), network.https(MEDIA_HOST, "/clip.ts") }) {
        std::vector<std::string> argv { "ffmpeg", "-hide_banner", "-v", "error", "-i", url, "-f", "null", "-" };
        auto run = run_captured(argv, child_environment);
        EXPECT_EQ(run.status, 0) << url << ": " << run.output;
        for (const auto& arg : argv)
            EXPECT_EQ(arg.find(PASSWORD), std::string::npos);
    }
    auto hosts = network.hosts_reached();
    ASSERT_FALSE(hosts.empty());
    for (const auto& host : hosts)
        EXPECT_EQ(host, MEDIA_HOST);

    // What a child finds in its environment: the relay, never the user's password.
    auto printed = run_captured({ "env" }, child_environment);
    ASSERT_EQ(printed.status, 0);
    EXPECT_NE(printed.output.find("http_proxy=" + relay.value()->url()), std::string::npos);
    EXPECT_EQ(printed.output.find(PASSWORD), std::string::npos);
}

TEST(ProxyNetwork, TheRelayRefusesClientsWithoutItsPassword)
{
    Network network;
    auto relay = LoopbackRelay::bind(config_with(network.route()));
    ASSERT_TRUE(relay);
    relay.value()->start();
    net::HttpClientOptions stranger;
    stranger.proxy = config_with(net::ProxyRoute { fmt::format("http://127.0.0.1:{}", relay.value()->port()) });
    net::HttpRequest request;
    request.url = network.http(MEDIA_HOST, "/echo");
    auto refused = net::fetch(request, stranger);
    ASSERT_TRUE(refused) << refused.error().message;
    EXPECT_EQ(refused.value().status, 407);
    EXPECT_TRUE(network.proxy.records().empty());
}

TEST(ProxyNetwork, TheInProcessPlayerPlaysThroughTheRelay)
{
    Network network;
    auto relay = LoopbackRelay::bind(config_with(network.route()));
    ASSERT_TRUE(relay);
    relay.value()->start();
    RelayEnvironment environment(relay.value()->url());

    testing::PlayerHarness harness;
    harness.set_settings({ { "playerEngine", "libmpv" }, { "mpvParams", "--vo=null\n--ao=null" } });
    for (const auto& url : { network.http(MEDIA_HOST, "/clip.ts"), network.https(MEDIA_HOST, "/clip.ts") }) {
        harness.clear_events();
        ASSERT_EQ(harness.call("mpv_load", { { "url", url } }).value_or("failed"), Json(nullptr));
        EXPECT_EQ(harness.wait_event("mpv-file-loaded"), Json(true)) << url;
    }
    auto hosts = network.hosts_reached();
    ASSERT_FALSE(hosts.empty());
    for (const auto& host : hosts)
        EXPECT_EQ(host, MEDIA_HOST);
}

TEST(ProxyNetwork, NoPasswordReachesTheLog)
{
    Network network;
    testing::CapturedLog log({ "kemra::proxy" });
    testing::PlayerHarness harness;
    // A password typed into the server text as well as the stored one.
    harness.set_settings({ { ENABLED_KEY, true },
        { SERVER_KEY, fmt::format("socks5h://typed:typed-secret@127.0.0.1:{}", network.proxy.port()) },
        { USERNAME_KEY, USER }, { PASSWORD_KEY, "wrong-" + std::string(PASSWORD) } });
    reload_proxy_settings(harness.app());
    auto config = harness.app().state<ProxyConfig>();
    ASSERT_TRUE(config);

    auto relay = LoopbackRelay::bind(config);
    ASSERT_TRUE(relay);
    relay.value()->start();
    net::HttpClientOptions player;
    player.proxy = config_with(net::ProxyRoute { relay.value()->url() });
    net::HttpRequest request;
    request.url = network.http(MEDIA_HOST, "/echo");
    // The stored password is wrong: the proxy refuses it, which the relay logs
    // before it answers.
    auto refused = net::fetch(request, player);
    ASSERT_TRUE(refused) << refused.error().message;
    EXPECT_EQ(refused.value().status, 502);
    auto text = log.text();
    EXPECT_NE(text.find("[Proxy] Applying SOCKS5 proxy settings (using user: kemra user on server: "),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("Could not reach"), std::string::npos) << text;
    EXPECT_EQ(text.find("typed-secret"), std::string::npos) << text;
    EXPECT_EQ(text.find(PASSWORD), std::string::npos) << text;
}

TEST(ProxyNetwork, UpdatingTheSettingsEndsTheInProcessPlayerAndLeavesTheEnvironment)
{
    Network network;
    testing::PlayerHarness harness;
    harness.set_settings({ { "playerEngine", "libmpv" }, { "mpvParams", "--vo=null\n--ao=null" } });
    ASSERT_EQ(harness.call("mpv_load", { { "url", network.http("127.0.0.1", "/clip.ts") } }).value_or("failed"),
        Json(nullptr));
    ASSERT_EQ(harness.wait_event("mpv-file-loaded"), Json(true));
    ASSERT_TRUE(mpv_core::current_player(harness.app()));

    harness.set_settings({ { ENABLED_KEY, true }, { SERVER_KEY, fmt::format("127.0.0.1:{}", network.proxy.port()) },
        { USERNAME_KEY, USER }, { PASSWORD_KEY, PASSWORD } });
    const char* before = std::getenv("ALL_PROXY");
    std::optional<std::string> all_proxy = before ? std::optional<std::string>(before) : std::nullopt;
    shell::Invocation invocation;
    invocation.command = "update_proxy_settings";
    shell::CommandContext context(harness.app(), invocation);
    std::optional<shell::Handler> update;
    for (auto& binding : commands()) {
        if (binding.name == "update_proxy_settings")
            update = binding.handler;
    }
    ASSERT_TRUE(update);
    EXPECT_EQ((*update)(context).value_or("failed"), Json(nullptr));

    EXPECT_FALSE(mpv_core::current_player(harness.app())) << "the player built under the old proxy is gone";
    std::stop_source stop;
    auto route = harness.app().state<ProxyConfig>()->route(stop.get_token());
    ASSERT_TRUE(route && route.value());
    EXPECT_EQ(*route.value(), network.route());
    const char* after = std::getenv("ALL_PROXY");
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, all_proxy) << "never changed once threads run";
}

}
}
