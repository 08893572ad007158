/*
 * Reads guide bodies through GuideDownload from a local server to check the size limit: a body
 * that runs past max_body_bytes ends with its own message, while one of exactly that size passes.
 * The calls follow a fixed order: wait for the head, read until zero, wait for the finish, then
 * look at the cells.
 */
#include "epg_streaming/download_stream.h"
#include "epg_streaming/guide_input.h"
#include "fakes/fake_http_server.h"

#include <gtest/gtest.h>

#include <array>

namespace kemra::epg_streaming {
namespace {

TEST(GuideDownload, AGuidePastItsLimitIsGivenUpWithItsOwnReason)
{
    constexpr std::size_t LIMIT = std::size_t(1) << 20;
    fakes::FakeHttpServer server;
    server.route("/fits.xml", [](const fakes::FakeRequest&) { return fakes::FakeResponse { .body = std::string(LIMIT, 'g') }; });
    struct Case {
        const char* path;
        std::optional<std::string> failure;
    };
    const Case cases[] = {
        { "/endless", "EPG download for Guide exceeds the limit of 1 MiB; keeping" },
        { "/fits.xml", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto download = GuideDownload::start(net::HttpClient::create().release_value(),
            GuideRequest { .url = server.url(c.path), .user_agent = "Kemra", .max_body_bytes = LIMIT });
        ASSERT_TRUE(download->wait_head());
        std::size_t read = 0;
        std::array<char, 65536> buffer;
        for (;;) {
            auto got = download->reader().read(buffer);
            ASSERT_TRUE(got);
            // Zero marks the end in both cases. Stopping at the limit is neither a read error nor
            // a network error, so the reason comes from download_failure afterwards.
            if (got.value() == 0)
                break;
            read += got.value();
        }
        download->wait_finished();
        const auto& cells = download->cells();
        EXPECT_LE(read, LIMIT);
        EXPECT_EQ(cells.bytes_received, read);
        EXPECT_FALSE(cells.network_error);
        auto failure = download_failure(cells, std::nullopt, "Guide", "keeping");
        EXPECT_EQ(failure ? std::optional(failure->message) : std::nullopt, c.failure);
    }
}

}
}
