#include "core/unicode_space.h"
#include "net/proxy_route.h"
#include "proxy/proxy_settings.h"
#include "proxy/web_view_proxy.h"

#include <gtest/gtest.h>

namespace kemra::proxy {
namespace {

Json enabled_with(Json extra)
{
    Json settings { { ENABLED_KEY, true } };
    settings.merge_patch(extra);
    return settings;
}

TEST(ProxySettings, TheRouteFollowsTheServerTextAndUserName)
{
    struct Case {
        const char* server;
        const char* user;
        const char* password;
        const char* url;
        std::optional<net::ProxyCredentials> credentials;
    };
    const Case cases[] = {
        { "10.0.0.2:1080", "", "", "socks5h://10.0.0.2:1080", std::nullopt },
        { "socks5://10.0.0.2:1080", "alice", "", "socks5://10.0.0.2:1080", net::ProxyCredentials { "alice", "" } },
        { "  socks5h://proxy.lan:1080\t", "", "", "socks5h://proxy.lan:1080", std::nullopt },
        // Unicode white space is trimmed too: a no-break space and an ideographic space.
        { "\u00a0proxy.lan:1080\u3000", "", "", "socks5h://proxy.lan:1080", std::nullopt },
        // Another scheme is not recognised; the prefix goes in front of it.
        { "http://10.0.0.2:1080", "", "", "socks5h://http://10.0.0.2:1080", std::nullopt },
        { "SOCKS5://10.0.0.2:1080", "", "", "socks5h://SOCKS5://10.0.0.2:1080", std::nullopt },
        { "socks5:/", "", "", "socks5h://socks5:/", std::nullopt },
        // A password without a user name gives no credentials; the user name is not trimmed.
        { "proxy.lan:1080", "", "secret", "socks5h://proxy.lan:1080", std::nullopt },
        { "proxy.lan:1080", " bob ", "p@ss:w/rd#1", "socks5h://proxy.lan:1080",
            net::ProxyCredentials { " bob ", "p@ss:w/rd#1" } },
    };
    for (const auto& c : cases) {
        auto settings = proxy_settings(enabled_with({ { SERVER_KEY, c.server }, { USERNAME_KEY, c.user } }));
        ASSERT_TRUE(settings) << c.server;
        auto route = proxy_route(*settings, c.password);
        EXPECT_EQ(route.url, c.url) << c.server;
        EXPECT_EQ(route.credentials, c.credentials) << c.server;
        EXPECT_EQ(route.no_proxy, "localhost,127.0.0.1,::1,github.com,raw.githubusercontent.com");
    }
}

TEST(ProxySettings, AnythingButExactlyTrueAndAServerTextIsOff)
{
    const Json cases[] = {
        Json(nullptr),
        Json::array(),
        Json { { SERVER_KEY, "10.0.0.2:1080" } },
        Json { { ENABLED_KEY, "true" }, { SERVER_KEY, "10.0.0.2:1080" } },
        Json { { ENABLED_KEY, 1 }, { SERVER_KEY, "10.0.0.2:1080" } },
        Json { { ENABLED_KEY, false }, { SERVER_KEY, "10.0.0.2:1080" } },
        Json { { ENABLED_KEY, true } },
        Json { { ENABLED_KEY, true }, { SERVER_KEY, 1080 } },
        Json { { ENABLED_KEY, true }, { SERVER_KEY, " \u2003\n" } },
    };
    for (const auto& settings : cases)
        EXPECT_FALSE(proxy_settings(settings)) << settings.dump();
    EXPECT_FALSE(proxy_settings(std::nullopt));
    // A user name that is not a text counts as empty.
    auto odd_user = proxy_settings(enabled_with({ { SERVER_KEY, "p:1" }, { USERNAME_KEY, 7 } }));
    ASSERT_TRUE(odd_user);
    EXPECT_EQ(odd_user->username, "");
}

TEST(ProxySettings, ThePasswordStillInTheSettingsAndTheFileText)
{
    EXPECT_EQ(stored_password(Json { { PASSWORD_KEY, "old" } }), "old");
    EXPECT_EQ(stored_password(Json { { PASSWORD_KEY, 5 } }), "");
    EXPECT_EQ(stored_password(std::nullopt), "");

    EXPECT_EQ(settings_object_of_file(R"({"settings":{"socks5ProxyEnabled":true}})"),
        Json({ { ENABLED_KEY, true } }));
    EXPECT_FALSE(settings_object_of_file(std::nullopt));
    EXPECT_FALSE(settings_object_of_file("not json"));
    EXPECT_FALSE(settings_object_of_file(R"({"other":1})"));
}

TEST(ProxyRoute, OnlyAddressesLibcurlCanUseCount)
{
    EXPECT_TRUE(net::is_usable_proxy_url("socks5h://10.0.0.2:1080"));
    EXPECT_TRUE(net::is_usable_proxy_url("socks5://proxy.lan"));
    EXPECT_FALSE(net::is_usable_proxy_url("socks5h://http://10.0.0.2:1080"));
    EXPECT_FALSE(net::is_usable_proxy_url("socks5h://"));
    EXPECT_FALSE(net::is_usable_proxy_url(std::string_view("socks5h://a\0b:1", 15)));
}

TEST(WebViewProxy, CredentialsArePercentEncodedIntoASocks5Address)
{
    net::ProxyRoute route { "socks5h://proxy.lan:1080", net::ProxyCredentials { "al ice", "p@ss:w/rd#1" },
        "localhost,127.0.0.1,::1" };
    auto web = web_view_proxy(route);
    ASSERT_TRUE(web);
    EXPECT_EQ(web->uri, "socks5://al%20ice:p%40ss%3aw%2frd%231@proxy.lan:1080");
    EXPECT_EQ(web->ignore_hosts, (std::vector<std::string> { "localhost", "127.0.0.1", "::1" }));

    route.credentials.reset();
    EXPECT_EQ(web_view_proxy(route)->uri, "socks5://proxy.lan:1080");
    route.url = "socks5h://http://10.0.0.2:1080";
    EXPECT_FALSE(web_view_proxy(route));
}

TEST(UnicodeSpace, TrimsBothEndsOnly)
{
    EXPECT_EQ(trim_unicode_space("\u2028 a b\u00a0\u205f"), "a b");
    EXPECT_EQ(trim_unicode_space("\u00e9"), "\u00e9");
    EXPECT_EQ(trim_unicode_space(" \u3000 "), "");
}

}
}
