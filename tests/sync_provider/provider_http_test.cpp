#include "fakes/fake_http_server.h"
#include "sync_provider/provider_http.h"

#include <gtest/gtest.h>

namespace kemra::sync_provider {
namespace {

using namespace std::chrono_literals;

// Large enough that its buffer is made resident ahead of the download.
std::string large_body()
{
    std::string body(std::size_t(6) << 20, '\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return body;
}

TEST(ProviderHttp, LargeAnswersArriveWholeWhateverTheirAnnouncedLength)
{
    const auto body = large_body();
    fakes::FakeHttpServer http;
    http.route("/whole", [&](const fakes::FakeRequest&) { return fakes::FakeResponse { .body = body }; });
    // Announces more than it sends, then leaves.
    http.route("/short", [&](const fakes::FakeRequest&) {
        return fakes::FakeResponse { .headers = { { "Content-Length", std::to_string(body.size() * 2) } }, .body = body,
            .reset_after_body = true };
    });
    // Sends without announcing a length.
    http.route("/unannounced", [&](const fakes::FakeRequest&) {
        return fakes::FakeResponse { .chunks = { body.substr(0, 1 << 20), body.substr(1 << 20) } };
    });
    auto client = net::HttpClient::create().release_value();
    ProviderHttpOptions options { .connect_timeout = 2s, .total_timeout = 10s, .stall_limit = 2s };

    for (const char* path : { "/whole", "/unannounced" }) {
        auto outcome = fetch_answer(client, http.url(path), DEFAULT_USER_AGENT, options);
        auto* answer = std::get_if<ProviderAnswer>(&outcome);
        ASSERT_NE(answer, nullptr) << path;
        EXPECT_TRUE(answer->body == body) << path << ": " << answer->body.size() << " bytes";
    }

    auto outcome = fetch_answer(client, http.url("/short"), DEFAULT_USER_AGENT, options);
    auto* failure = std::get_if<FetchFailure>(&outcome);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, FetchFailure::Kind::Read);

    options.max_body_bytes = body.size() - 1;
    outcome = fetch_answer(client, http.url("/whole"), DEFAULT_USER_AGENT, options);
    failure = std::get_if<FetchFailure>(&outcome);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->cause, "the answer is larger than 5 MiB");
}

}
}
