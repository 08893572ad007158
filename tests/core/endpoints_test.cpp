/*
 * Checks how the table of service addresses is put together from the built-in addresses and the
 * overrides in the environment. The override tests go through start_with, which answers from a
 * map, and then read back both the table and the list of refusals. KEMRA_TEST_AUTOMATION must be 1
 * before the JSON object in KEMRA_TEST_ENDPOINTS counts. NAMED ties each service to its key in
 * that object, and the later tests walk it to look at the services one by one.
 */
#include "core/endpoints.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <map>
#include <utility>

namespace kemra {
namespace {

using Variables = std::map<std::string, std::string>;

// Every service by the name the tests and the page give it.
const std::array<std::pair<Endpoint, std::string>, ENDPOINT_COUNT> NAMED { {
    { Endpoint::Tmdb, "tmdb" },
    { Endpoint::TmdbImages, "tmdb_images" },
    { Endpoint::Tvmaze, "tvmaze" },
    { Endpoint::Rpdb, "rpdb" },
    { Endpoint::VideoSite, "video_site" },
    { Endpoint::Imdb, "imdb" },
    { Endpoint::ProxyEcho, "proxy_echo" },
    { Endpoint::StremioApi, "stremioApi" },
    { Endpoint::Cinemeta, "cinemeta" },
    { Endpoint::BadgeRules, "badgeRules" },
    { Endpoint::EspnSite, "espn_site" },
    { Endpoint::EspnSiteWeb, "espn_site_web" },
    { Endpoint::EspnCore, "espn_core" },
    { Endpoint::EspnCdn, "espn_cdn" },
    { Endpoint::TvmazeSite, "tvmazeSite" },
    { Endpoint::OpenSubtitles, "opensubtitles" },
    { Endpoint::SubSource, "subsource" },
    { Endpoint::YtdlpApi, "ytdlpApi" },
    { Endpoint::YtdlpReleases, "ytdlpReleases" },
    { Endpoint::Trakt, "trakt" },
    { Endpoint::Simkl, "simkl" },
    { Endpoint::SimklSite, "simklSite" },
    { Endpoint::Posters, "posters" },
    { Endpoint::IntroSegments, "introSegments" },
    { Endpoint::ReleaseFeed, "releaseFeed" },
    { Endpoint::Nuvio, "nuvio" },
    { Endpoint::Torbox, "torbox" },
    { Endpoint::Premiumize, "premiumize" },
} };

// Stands in for the process environment, so a test neither changes nor depends on the real one. A
// name missing from the map gives nullopt, as an unset variable would, which differs from a
// variable set to some text. The lambda refers to the caller's map, which lives until the call
// returns.
EndpointsAtStart start_with(const Variables& variables)
{
    return Endpoints::from_environment([&variables](const char* name) -> std::optional<std::string> {
        auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional(it->second);
    });
}

TEST(Endpoints, EveryServiceHasAWebAddressBuiltIn)
{
    const Endpoints& table = Endpoints::built_in();
    EXPECT_EQ(table.url(Endpoint::Tmdb), "https://api.themoviedb.org");
    EXPECT_EQ(table.url(Endpoint::TmdbImages), "https://image.tmdb.org");
    EXPECT_EQ(table.url(Endpoint::Tvmaze), "https://api.tvmaze.com");
    EXPECT_EQ(table.url(Endpoint::Rpdb), "https://api.ratingposterdb.com");
    EXPECT_EQ(table.url(Endpoint::VideoSite), "https://www.youtube.com");
    EXPECT_EQ(table.url(Endpoint::Imdb), "https://www.imdb.com");
    EXPECT_EQ(table.url(Endpoint::StremioApi), "https://api.strem.io");
    EXPECT_EQ(table.url(Endpoint::Cinemeta), "https://v3-cinemeta.strem.io/manifest.json");
    EXPECT_EQ(table.url(Endpoint::BadgeRules), "https://rules.kemra.app/badges/default.json");
    EXPECT_EQ(table.url(Endpoint::EspnSite), "https://site.api.espn.com");
    EXPECT_EQ(table.url(Endpoint::EspnSiteWeb), "https://site.web.api.espn.com");
    EXPECT_EQ(table.url(Endpoint::EspnCore), "https://sports.core.api.espn.com");
    EXPECT_EQ(table.url(Endpoint::EspnCdn), "https://a.espncdn.com");
    // Only the scheme is checked, so another host for this service does not fail the test.
    EXPECT_TRUE(table.url(Endpoint::ProxyEcho).starts_with("https://")) << table.url(Endpoint::ProxyEcho);
    // A table without overrides reports an empty object, not null.
    EXPECT_EQ(table.overrides(), Json::object());
}

TEST(Endpoints, TestOverridesAreTakenOnlyUnderAutomation)
{
    // The second address ends in a slash on purpose: it is compared below exactly as written here.
    const std::string overrides = R"({"tvmaze":"http://127.0.0.1:9","proxy_echo":"https://echo.test:1/"})";
    struct Case {
        Variables variables;
        std::string tvmaze;
        std::vector<std::string> refused;
    };
    // Automation alone changes nothing and refuses nothing. Overrides without it, or with it set
    // to 0, are refused as a whole with a single message, and the built-in address stays.
    for (const auto& c : {
             Case { {}, "https://api.tvmaze.com", {} },
             Case { { { "KEMRA_TEST_AUTOMATION", "1" } }, "https://api.tvmaze.com", {} },
             Case { { { "KEMRA_TEST_ENDPOINTS", overrides } }, "https://api.tvmaze.com",
                 { endpoint_texts::WITHOUT_AUTOMATION } },
             Case { { { "KEMRA_TEST_AUTOMATION", "0" }, { "KEMRA_TEST_ENDPOINTS", overrides } },
                 "https://api.tvmaze.com", { endpoint_texts::WITHOUT_AUTOMATION } },
             Case { { { "KEMRA_TEST_AUTOMATION", "1" }, { "KEMRA_TEST_ENDPOINTS", overrides } }, "http://127.0.0.1:9", {} },
         }) {
        auto start = start_with(c.variables);
        EXPECT_EQ(start.table.url(Endpoint::Tvmaze), c.tvmaze) << c.variables.size();
        EXPECT_EQ(start.refused, c.refused) << c.variables.size();
        // The overrides do not mention this service, so its address is the built-in one in every
        // case.
        EXPECT_EQ(start.table.url(Endpoint::Tmdb), "https://api.themoviedb.org");
    }
    auto taken = start_with({ { "KEMRA_TEST_AUTOMATION", "1" }, { "KEMRA_TEST_ENDPOINTS", overrides } });
    EXPECT_EQ(taken.table.url(Endpoint::ProxyEcho), "https://echo.test:1/");
    EXPECT_EQ(taken.table.overrides(), Json::parse(overrides));
}

TEST(Endpoints, EveryServiceIsKnownByItsName)
{
    Json overrides = Json::object();
    // The port comes from the enum value, for example 1000 for value 0 and 1001 for value 1.
    // Services with different values so get different addresses, and a name wired to the wrong
    // service shows up as a wrong port.
    for (const auto& [endpoint, name] : NAMED)
        overrides[name] = fmt::format("http://127.0.0.1:{}", 1000 + static_cast<int>(endpoint));
    auto start = start_with({ { "KEMRA_TEST_AUTOMATION", "1" }, { "KEMRA_TEST_ENDPOINTS", overrides.dump() } });
    EXPECT_EQ(start.refused, std::vector<std::string> {});
    for (const auto& [endpoint, name] : NAMED)
        EXPECT_EQ(start.table.url(endpoint), overrides[name].get<std::string>()) << name;
    EXPECT_EQ(start.table.overrides(), overrides);
}

TEST(Endpoints, RefusedOverridesAreNamedAndLeaveTheBuiltInAddress)
{
    // `taken` is what overrides() must report afterwards: the accepted entries alone, without the
    // refused ones.
    struct Case {
        std::string text;
        std::vector<std::string> refused;
        Json taken;
    };
    const auto unknown = [](std::string_view name) { return fmt::format(endpoint_texts::UNKNOWN_NAME, name); };
    const auto not_web = [](std::string_view name) { return fmt::format(endpoint_texts::NOT_WEB_ADDRESS, name); };
    for (const auto& c : {
             Case { "{not json", { endpoint_texts::NOT_AN_OBJECT }, Json::object() },
             Case { R"(["tvmaze"])", { endpoint_texts::NOT_AN_OBJECT }, Json::object() },
             Case { "", { endpoint_texts::NOT_AN_OBJECT }, Json::object() },
             Case { R"({"tvmaze ":"http://127.0.0.1:9","TMDB":"http://127.0.0.1:9"})", { unknown("TMDB"), unknown("tvmaze ") },
                 Json::object() },
             Case { R"({"tvmaze":"file:///etc/passwd","tmdb":"http://","rpdb":7,"proxy_echo":"ftp://echo.test/"})",
                 { not_web("proxy_echo"), not_web("rpdb"), not_web("tmdb"), not_web("tvmaze") }, Json::object() },
             Case { R"({"sports":"http://127.0.0.1:1","rpdb":"http://127.0.0.1:2"})", { unknown("sports") },
                 Json { { "rpdb", "http://127.0.0.1:2" } } },
             Case { R"({"tmdb_images":"ftp://127.0.0.1:3","video_site":null,"imdb":"http://127.0.0.1:4/"})",
                 { not_web("tmdb_images"), not_web("video_site") }, Json { { "imdb", "http://127.0.0.1:4/" } } },
         }) {
        auto start = start_with({ { "KEMRA_TEST_AUTOMATION", "1" }, { "KEMRA_TEST_ENDPOINTS", c.text } });
        EXPECT_EQ(start.refused, c.refused) << c.text;
        EXPECT_EQ(start.table.overrides(), c.taken) << c.text;
        // Looks at every service, not just those in the text, so an entry that changed a
        // neighbour's address would be caught. With "rpdb" taken, for instance, that one has the
        // local address and the rest must equal the built-in table.
        for (const auto& [endpoint, name] : NAMED) {
            const std::string expected = c.taken.contains(name) ? c.taken[name].get<std::string>()
                                                                : Endpoints::built_in().url(endpoint);
            EXPECT_EQ(start.table.url(endpoint), expected) << c.text << " " << name;
        }
    }
}

}
}
