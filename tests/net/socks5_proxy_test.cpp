#include "fakes/fake_http_server.h"
#include "fakes/fake_socks5_proxy.h"
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace kemra::net {
namespace {

// The proxy comes from the environment, as the shell's proxy set-up leaves it.
// Changing it while the fakes run is safe: their threads never read the
// environment, and the transfer runs on this thread.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const std::string& proxy)
    {
        for (const char* name : { "NO_PROXY", "no_proxy", "http_proxy", "https_proxy" })
            ::unsetenv(name);
        ::setenv("ALL_PROXY", proxy.c_str(), 1);
    }
    ~ProxyEnvironment() { ::unsetenv("ALL_PROXY"); }
};

struct Fakes {
    fakes::FakeSocks5Proxy proxy { "kemra", "pr0xy-pass" };
    fakes::FakeHttpServer server;
};

TEST(Socks5ProxyTest, RoutesThroughTheProxyWithUserAndPassword)
{
    auto fakes = std::make_unique<Fakes>();
    ProxyEnvironment environment(fmt::format("socks5h://kemra:pr0xy-pass@127.0.0.1:{}", fakes->proxy.port()));

    HttpRequest request;
    // A name no resolver knows: only the proxy, which resolves it, can reach the server.
    request.url = fmt::format("http://only-the-proxy-knows.test:{}/echo", fakes->server.port());
    auto response = fetch(request);
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response.value().body, "GET\n");
    auto records = fakes->proxy.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].authenticated);
    EXPECT_EQ(records[0].user, "kemra");
    EXPECT_EQ(records[0].target_host, "only-the-proxy-knows.test");
    EXPECT_EQ(records[0].target_port, fakes->server.port());
}

TEST(Socks5ProxyTest, AWrongPasswordFailsWithoutShowingIt)
{
    auto fakes = std::make_unique<Fakes>();
    ProxyEnvironment environment(fmt::format("socks5h://kemra:wr0ng-pass@127.0.0.1:{}", fakes->proxy.port()));

    HttpRequest request;
    request.url = fmt::format("http://127.0.0.1:{}/echo", fakes->server.port());
    auto response = fetch(request);
    ASSERT_FALSE(response);
    EXPECT_TRUE(response.error().message.starts_with("HTTP request failed: ")) << response.error().message;
    EXPECT_EQ(response.error().message.find("wr0ng-pass"), std::string::npos);
    ASSERT_EQ(fakes->proxy.records().size(), 1u);
    EXPECT_FALSE(fakes->proxy.records()[0].authenticated);
    EXPECT_TRUE(fakes->server.requests().empty());
}

}
}
