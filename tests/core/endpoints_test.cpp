#include "core/endpoints.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>

namespace kemra {
namespace {

using Variables = std::map<std::string, std::string>;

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
    EXPECT_EQ(table.url(Endpoint::Tvmaze), "https://api.tvmaze.com");
    EXPECT_EQ(table.url(Endpoint::Rpdb), "https://api.ratingposterdb.com");
    EXPECT_TRUE(table.url(Endpoint::ProxyEcho).starts_with("https://")) << table.url(Endpoint::ProxyEcho);
    EXPECT_EQ(table.overrides(), Json::object());
}

TEST(Endpoints, TestOverridesAreTakenOnlyUnderAutomation)
{
    const std::string overrides = R"({"tvmaze":"http://127.0.0.1:9","proxy_echo":"https://echo.test:1/"})";
    struct Case {
        Variables variables;
        std::string tvmaze;
        std::vector<std::string> refused;
    };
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
        EXPECT_EQ(start.table.url(Endpoint::Tmdb), "https://api.themoviedb.org");
    }
    auto taken = start_with({ { "KEMRA_TEST_AUTOMATION", "1" }, { "KEMRA_TEST_ENDPOINTS", overrides } });
    EXPECT_EQ(taken.table.url(Endpoint::ProxyEcho), "https://echo.test:1/");
    EXPECT_EQ(taken.table.overrides(), Json::parse(overrides));
}

TEST(Endpoints, RefusedOverridesAreNamedAndLeaveTheBuiltInAddress)
{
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
         }) {
        auto start = start_with({ { "KEMRA_TEST_AUTOMATION", "1" }, { "KEMRA_TEST_ENDPOINTS", c.text } });
        EXPECT_EQ(start.refused, c.refused) << c.text;
        EXPECT_EQ(start.table.overrides(), c.taken) << c.text;
        for (auto endpoint : { Endpoint::Tmdb, Endpoint::Tvmaze, Endpoint::ProxyEcho }) {
            EXPECT_EQ(start.table.url(endpoint), Endpoints::built_in().url(endpoint)) << c.text;
        }
    }
}

}
}
