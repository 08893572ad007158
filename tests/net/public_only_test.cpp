#include "fakes/fake_http_server.h"
#include "net/http_client.h"
#include "net/public_address.h"

#include <gtest/gtest.h>

namespace kemra::net {
namespace {

using fakes::FakeHttpServer;

TEST(PublicAddress, RefusesEveryAddressThatIsNotPublic)
{
    struct Case {
        const char* address;
        bool is_public;
    };
    const Case cases[] = {
        { "93.184.216.34", true }, { "8.8.8.8", true }, { "2606:4700::1111", true }, { "100.63.255.255", true },
        { "127.0.0.1", false }, { "127.255.0.9", false }, { "10.1.2.3", false }, { "172.16.0.1", false },
        { "172.31.255.255", false }, { "192.168.1.1", false }, { "100.64.0.1", false }, { "169.254.169.254", false },
        { "224.0.0.251", false }, { "239.255.255.250", false }, { "0.0.0.0", false }, { "255.255.255.255", false },
        { "::", false }, { "::1", false }, { "fe80::1", false }, { "fc00::1", false }, { "fd12:3456::1", false },
        { "ff02::1", false }, { "::ffff:127.0.0.1", false }, { "::ffff:10.0.0.1", false }, { "::ffff:8.8.8.8", true },
        { "64:ff9b::a00:1", false }, { "2002:c0a8:0101::1", false }, { "2002:0808:0808::1", true },
        { "not an address", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_public_address_text(c.address), c.is_public) << c.address;
}

TEST(PublicAddress, ReadsTheTestList)
{
    auto entries = parse_public_exceptions(" 127.0.0.1:8080, [::1]:90,localhost:7,bad,:5,host:0,host:99999,host:1x");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].host, "127.0.0.1");
    EXPECT_EQ(entries[0].port, 8080);
    EXPECT_EQ(entries[1].host, "::1");
    EXPECT_EQ(entries[2].host, "localhost");
    EXPECT_EQ(entries[2].port, 7);
}

class PublicOnlyTest : public ::testing::Test {
protected:
    // The "outside site": a loopback server the request is told counts as public.
    HttpRequest request_to(std::string url)
    {
        HttpRequest request;
        request.url = std::move(url);
        request.public_only = true;
        request.public_exceptions = { { "127.0.0.1", outside.port() } };
        return request;
    }

    FakeHttpServer outside;
    FakeHttpServer inside;
};

TEST_F(PublicOnlyTest, ReachesAnAddressDeclaredPublicAndFollowsItsRedirects)
{
    auto response = fetch(request_to(outside.url("/redirect/2")));
    ASSERT_TRUE(response) << response.error().message;
    EXPECT_EQ(response.value().status, 200);
    EXPECT_EQ(response.value().body, "redirected");
    EXPECT_EQ(response.value().url, outside.url("/redirect/0"));
}

TEST_F(PublicOnlyTest, RefusesLoopbackPrivateAndRedirectsToThem)
{
    auto target = [](std::string_view to) {
        std::string encoded;
        for (char c : to)
            encoded += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : fmt::format("%{:02X}", static_cast<unsigned char>(c));
        return encoded;
    };
    const std::string urls[] = {
        inside.url("/status/200"),
        fmt::format("http://localhost:{}/status/200", inside.port()),
        fmt::format("http://[::1]:{}/status/200", inside.port()),
        fmt::format("http://0.0.0.0:{}/status/200", inside.port()),
        "http://169.254.169.254/latest/meta-data/",
        "http://10.0.0.1/",
        outside.url("/redirect-to?target=" + target(inside.url("/status/200"))),
        outside.url("/redirect-to?target=" + target("http://192.168.0.1/")),
    };
    for (const auto& url : urls) {
        HttpClient client = HttpClient::create().release_value();
        auto response = client.perform(request_to(url));
        ASSERT_FALSE(response) << url;
        EXPECT_NE(response.error().message.find("is not a public address"), std::string::npos) << response.error().message;
        EXPECT_EQ(client.last_failure(), TransferFailure::NotPublic) << url;
    }
    EXPECT_TRUE(inside.requests().empty());
}

TEST_F(PublicOnlyTest, KeepsTheRedirectLimitAndAnswersAnUnfollowedRedirect)
{
    auto limited = request_to(outside.url("/redirect/6"));
    limited.redirects.max_redirects = 5;
    HttpClient client = HttpClient::create().release_value();
    auto refused = client.perform(limited);
    ASSERT_FALSE(refused);
    EXPECT_EQ(client.last_failure(), TransferFailure::Redirect);

    auto manual = request_to(outside.url("/redirect/1"));
    manual.redirects.max_redirects = 0;
    auto answer = fetch(manual);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer.value().status, 302);
}

TEST_F(PublicOnlyTest, RefusesAPrivateAddressTheClientHasReachedBefore)
{
    // The same client reached the inside server before; a public-only
    // request to it must not ride that connection.
    HttpClient client = HttpClient::create().release_value();
    HttpRequest plain;
    plain.url = inside.url("/status/200");
    ASSERT_TRUE(client.perform(plain));
    auto response = client.perform(request_to(inside.url("/status/200")));
    EXPECT_FALSE(response);
    EXPECT_EQ(inside.requests().size(), 1u);
}

TEST_F(PublicOnlyTest, KeepsTheBodyLimit)
{
    auto request = request_to(outside.url("/bytes"));
    request.max_body_bytes = 100;
    HttpClient client = HttpClient::create().release_value();
    EXPECT_FALSE(client.perform(request));
    EXPECT_EQ(client.last_failure(), TransferFailure::TooLarge);
}

}
}
