#include "proxy/connection_test.h"
#include "proxy/process_proxy.h"
#include "proxy/proxy_settings.h"
#include "proxy/proxy_config.h"
#include "proxy/relay_request.h"
#include "saved_variables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace kemra::proxy {
namespace {

const std::string AUTH = basic_authorization("kemra", "0123abcd");

std::string head(std::string request_line, std::string headers = "")
{
    return request_line + "\r\n" + headers + "Proxy-Authorization: " + AUTH + "\r\n\r\n";
}

TEST(RelayRequest, TunnelsAndForwardsWhatItUnderstands)
{
    struct Case {
        std::string head;
        RelayRequest::Kind kind;
        std::string host;
        std::uint16_t port;
    };
    const Case cases[] = {
        { head("CONNECT media.test:443 HTTP/1.1", "Host: media.test:443\r\n"), RelayRequest::Kind::Tunnel, "media.test", 443 },
        { head("CONNECT [::1]:8443 HTTP/1.1"), RelayRequest::Kind::Tunnel, "::1", 8443 },
        { head("GET http://media.test/live/a.ts HTTP/1.1"), RelayRequest::Kind::Forward, "media.test", 80 },
        { head("GET HTTP://Media.test:8080?x=1 HTTP/1.0"), RelayRequest::Kind::Forward, "Media.test", 8080 },
    };
    for (const auto& c : cases) {
        auto parse = parse_relay_request(c.head, AUTH);
        ASSERT_TRUE(parse.ok()) << c.head;
        EXPECT_EQ(parse.request.kind, c.kind) << c.head;
        EXPECT_EQ(parse.request.host, c.host) << c.head;
        EXPECT_EQ(parse.request.port, c.port) << c.head;
    }
}

TEST(RelayRequest, AForwardedHeadLosesTheProxyHeadersAndClosesAfterOneAnswer)
{
    auto parse = parse_relay_request(head("GET http://media.test:8080/a.ts?x=1 HTTP/1.1",
                                         "Host: media.test:8080\r\nProxy-Connection: keep-alive\r\n"
                                         "Connection: keep-alive\r\nRange: bytes=0-\r\n"),
        AUTH);
    ASSERT_TRUE(parse.ok());
    EXPECT_EQ(parse.request.head,
        "GET /a.ts?x=1 HTTP/1.1\r\nHost: media.test:8080\r\nRange: bytes=0-\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(parse_relay_request(head("GET http://media.test?x=1 HTTP/1.1"), AUTH).request.head,
        "GET /?x=1 HTTP/1.1\r\nConnection: close\r\n\r\n");
}

TEST(RelayRequest, RefusesStrangersAndWhatItCannotCarry)
{
    struct Case {
        std::string head;
        int status;
    };
    const Case cases[] = {
        { "CONNECT media.test:443 HTTP/1.1\r\n\r\n", 407 },
        { "CONNECT media.test:443 HTTP/1.1\r\nProxy-Authorization: " + basic_authorization("kemra", "wrong")
                + "\r\n\r\n",
            407 },
        { head("GET https://media.test/ HTTP/1.1"), 400 },
        { head("GET /relative HTTP/1.1"), 400 },
        { head("CONNECT media.test HTTP/1.1"), 400 },
        { head("CONNECT media.test:0 HTTP/1.1"), 400 },
        { head("CONNECT media.test:70000 HTTP/1.1"), 400 },
        { head("CONNECT user@media.test:443 HTTP/1.1"), 400 },
        { head("GET http://media.test:/ HTTP/1.1"), 400 },
        { head("GET http://media.test/ SPDY/3"), 400 },
        { head("GARBAGE"), 400 },
        { head("GET http://media.test/ HTTP/1.1", "no colon here\r\n"), 400 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_relay_request(c.head, AUTH).refusal.status, c.status) << c.head;
}

TEST(ProxyConfig, TransfersWaitUntilTheSettingsAreRead)
{
    ProxyConfig config(ProxyConfig::Start::Pending);
    std::atomic<bool> published { false };
    bool published_before_answer = false;
    Result<std::optional<net::ProxyRoute>> answer = Error { "not asked" };
    std::jthread transfer([&](std::stop_token stop) {
        answer = config.route(stop);
        published_before_answer = published;
    });
    published = true;
    config.set(net::ProxyRoute { "socks5h://proxy.lan:1080", std::nullopt, "" });
    transfer.join();
    EXPECT_TRUE(published_before_answer);
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer.value());
    EXPECT_EQ(answer.value()->url, "socks5h://proxy.lan:1080");

    // An address libcurl cannot use fails the transfer instead of letting it go direct.
    config.set(net::ProxyRoute { "socks5h://http://x:1", std::nullopt, "" });
    std::stop_source never;
    EXPECT_FALSE(config.route(never.get_token()));
    config.set(std::nullopt);
    EXPECT_EQ(config.route(never.get_token()).value(), std::nullopt);
}

TEST(ProxyConfig, AStopEndsTheWait)
{
    ProxyConfig config(ProxyConfig::Start::Pending);
    std::stop_source stop;
    stop.request_stop();
    auto answer = config.route(stop.get_token());
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, texts::PROXY_NOT_READ);
}

TEST(StreamEnvironment, KeepsTheRelayAndDropsOtherProxyCredentials)
{
    const std::string relay = "http://kemra:feed@127.0.0.1:4000";
    ::setenv("http_proxy", relay.c_str(), 1);
    ::setenv("HTTPS_PROXY", "http://me:secret@corp.example:3128", 1);
    ::setenv("all_proxy", "socks5://corp.example:1080", 1);
    ::setenv("KEMRA_TEST_UNRELATED", "a@b", 1);
    auto has = [](const std::vector<std::string>& environment, const std::string& entry) {
        return std::find(environment.begin(), environment.end(), entry) != environment.end();
    };
    auto with_relay = stream_environment(relay);
    EXPECT_TRUE(has(with_relay, "http_proxy=" + relay));
    EXPECT_FALSE(has(with_relay, "HTTPS_PROXY=http://me:secret@corp.example:3128"));
    EXPECT_TRUE(has(with_relay, "all_proxy=socks5://corp.example:1080"));
    EXPECT_TRUE(has(with_relay, "KEMRA_TEST_UNRELATED=a@b"));
    // Without a relay nothing that carries credentials is passed on.
    EXPECT_FALSE(has(stream_environment(""), "http_proxy=" + relay));
    for (const char* name : { "http_proxy", "HTTPS_PROXY", "all_proxy", "KEMRA_TEST_UNRELATED" })
        ::unsetenv(name);
}

using testing::SavedVariables;

TEST(ProcessProxy, OnPointsTheVariablesAtTheRelayAndOffRemovesThemAll)
{
    SavedVariables saved({ std::begin(PROXY_VARIABLES), std::end(PROXY_VARIABLES) });
    for (const char* name : PROXY_VARIABLES)
        ::setenv(name, "socks5://someone:else@user-set:1080", 1);
    auto off = prepare_process_proxy(R"({"settings":{"socks5ProxyEnabled":"true","socks5ProxyServer":"p:1"}})");
    EXPECT_FALSE(off.relay);
    for (const char* name : PROXY_VARIABLES)
        EXPECT_EQ(std::getenv(name), nullptr) << name;
    std::stop_source stop;
    EXPECT_EQ(off.config->route(stop.get_token()).value(), std::nullopt) << "direct at once";

    auto on = prepare_process_proxy(R"({"settings":{"socks5ProxyEnabled":true,"socks5ProxyServer":"p:1"}})");
    ASSERT_TRUE(on.relay);
    EXPECT_TRUE(on.relay->url().starts_with("http://kemra:"));
    for (const char* name : { "ALL_PROXY", "http_proxy", "https_proxy" })
        EXPECT_EQ(std::string(std::getenv(name)), on.relay->url()) << name;
    for (const char* name : { "NO_PROXY", "no_proxy" })
        EXPECT_EQ(std::string(std::getenv(name)), NO_PROXY_LIST) << name;
    // Until setup has read the password nothing may go out.
    stop.request_stop();
    auto waiting = on.config->route(stop.get_token());
    ASSERT_FALSE(waiting);
    EXPECT_EQ(waiting.error().message, texts::PROXY_NOT_READ);
}

TEST(EchoService, TheTableGivesTheAddressAndOnlyTestAutomationAnotherAuthority)
{
    SavedVariables saved({ "KEMRA_TEST_AUTOMATION", "KEMRA_TEST_PROXY_ECHO_CA" });
    ::setenv("KEMRA_TEST_PROXY_ECHO_CA", "/tmp/ca.pem", 1);
    ::unsetenv("KEMRA_TEST_AUTOMATION");
    auto built_in = echo_service(Endpoints::built_in());
    EXPECT_EQ(built_in.endpoint, Endpoints::built_in().url(Endpoint::ProxyEcho));
    EXPECT_EQ(built_in.ca_file, "");

    ::setenv("KEMRA_TEST_AUTOMATION", "1", 1);
    auto start = Endpoints::from_environment([](const char* name) -> std::optional<std::string> {
        if (std::string_view(name) == TEST_AUTOMATION_VARIABLE)
            return "1";
        return R"({"proxy_echo":"https://echo.test:1/"})";
    });
    auto replaced = echo_service(start.table);
    EXPECT_EQ(replaced.endpoint, "https://echo.test:1/");
    EXPECT_EQ(replaced.ca_file, "/tmp/ca.pem");
}

}
}
