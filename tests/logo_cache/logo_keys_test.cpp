/*
 * Pins down the pure functions that derive a logo's hash, file extension and data URL from its URL
 * and bytes. No cache folder, database or server is involved.
 */
#include "logo_cache/logo_keys.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kemra::logo_cache {
namespace {

// A URL whose hash has zeros in its top byte.
constexpr const char* LEADING_ZERO_URL = "http://logos.example/14.png";
// Sixteen digits; without zero padding the number would print as the fourteen digits
// 276ea8ecf9028e.
constexpr const char* LEADING_ZERO_HASH = "00276ea8ecf9028e";

TEST(LogoUrlHash, MatchesTheCheckValueAndKeepsLeadingZeros)
{
    EXPECT_EQ(logo_url_hash("abc"), "ef09e0f4895a251d");
    EXPECT_EQ(logo_url_hash(LEADING_ZERO_URL), LEADING_ZERO_HASH);
    // Hashed exactly as given: case and surrounding spaces make other rows.
    EXPECT_NE(logo_url_hash("http://a/logo.png"), logo_url_hash("http://a/LOGO.png"));
    EXPECT_NE(logo_url_hash("http://a/logo.png"), logo_url_hash(" http://a/logo.png"));
}

TEST(LogoExtension, FirstKnownMentionAnywhereInTheUrl)
{
    // Where two extensions occur, position does not decide: png wins over the earlier .svg, and
    // svg over the .webp in the host name. With no known extension, or an empty URL, the answer is
    // png.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "http://x/logo.PNG", "png" },
        { "http://x/logo.jpeg", "jpg" },
        { "http://x/logo.JPG?size=2", "jpg" },
        { "http://x/logo.svg", "svg" },
        { "http://x/logo.webp", "webp" },
        { "http://x/logo.svg?fallback=a.png", "png" },
        { "http://logo.webp.example/x.svg", "svg" },
        { "http://x/logo", "png" },
        { "", "png" },
    };
    for (const auto& [url, extension] : cases)
        EXPECT_EQ(logo_extension_from_url(url), extension) << url;
}

TEST(LogoDataUrl, MediaTypeFollowsTheExtension)
{
    EXPECT_EQ(logo_data_url("svg", "abc"), "data:image/svg+xml;base64,YWJj");
    EXPECT_EQ(logo_data_url("png", "abc"), "data:image/png;base64,YWJj");
    EXPECT_EQ(logo_data_url("jpg", ""), "data:image/jpeg;base64,");
    // Two bytes need one padding character.
    EXPECT_EQ(logo_data_url("webp", "ab"), "data:image/webp;base64,YWI=");
    // An extension without a media type of its own is labelled as png.
    EXPECT_EQ(logo_data_url("gif", "abc"), "data:image/png;base64,YWJj");
}

}
}
