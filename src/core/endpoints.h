#pragma once

#include "core/json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kemra {

// The outside services the program talks to, each known by one base URL.
// The page keeps the same names for the services it calls itself.
enum class Endpoint : std::uint8_t {
    Tmdb,
    TmdbImages,
    Tvmaze,
    Rpdb,
    VideoSite,
    Imdb,
    ProxyEcho,
    StremioApi,
    Cinemeta,
    BadgeRules,
    EspnSite,
    EspnSiteWeb,
    EspnCore,
    EspnCdn,
    TvmazeSite,
    OpenSubtitles,
    SubSource,
    YtdlpApi,
    YtdlpReleases,
    Trakt,
    Simkl,
    SimklSite,
    Posters,
    IntroSegments,
    ReleaseFeed,
    Nuvio,
    Torbox,
    Premiumize,
};
inline constexpr std::size_t ENDPOINT_COUNT = 28;

// Names an environment variable and answers its value, if it is set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char*)>;

inline constexpr const char* TEST_AUTOMATION_VARIABLE = "KEMRA_TEST_AUTOMATION";
// A JSON object of service name -> http(s) URL; read only when
// KEMRA_TEST_AUTOMATION=1, so tests can point services at loopback fakes.
inline constexpr const char* TEST_ENDPOINTS_VARIABLE = "KEMRA_TEST_ENDPOINTS";

namespace endpoint_texts {
inline constexpr const char* WITHOUT_AUTOMATION = "KEMRA_TEST_ENDPOINTS is ignored without KEMRA_TEST_AUTOMATION=1";
inline constexpr const char* NOT_AN_OBJECT
    = "KEMRA_TEST_ENDPOINTS is not a JSON object of service names and addresses; every service keeps its own";
inline constexpr const char* UNKNOWN_NAME = "KEMRA_TEST_ENDPOINTS names no known service `{}`; entry ignored";
inline constexpr const char* NOT_WEB_ADDRESS = "KEMRA_TEST_ENDPOINTS gives `{}` no http or https address; entry ignored";
}

struct EndpointsAtStart;

// Where each outside service is: built once at start and never changed, then
// handed (as a managed state) to the modules that call out.
class Endpoints {
public:
    // The built-in addresses.
    Endpoints();
    static const Endpoints& built_in();

    // The built-in addresses with the test overrides of the environment.
    static EndpointsAtStart from_environment(const EnvironmentLookup& variable);

    const std::string& url(Endpoint endpoint) const { return m_urls[static_cast<std::size_t>(endpoint)]; }
    // The overrides taken, name -> URL (an empty object in a normal run): the
    // page learns its own services' test addresses from these.
    const Json& overrides() const { return m_overrides; }

private:
    std::array<std::string, ENDPOINT_COUNT> m_urls;
    Json m_overrides = Json::object();
};

// The table a start built, and a line for each override it refused.
struct EndpointsAtStart {
    Endpoints table;
    std::vector<std::string> refused;
};

// The table a run was handed, or the built-in one where none was (a module's
// own tests). The given table lives as long as the state registry holding it.
inline const Endpoints& endpoints_or_built_in(const std::shared_ptr<Endpoints>& given)
{
    return given ? *given : Endpoints::built_in();
}

}
