#include "core/endpoints.h"

#include "core/json_parse.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#ifndef KEMRA_PROXY_ECHO_ENDPOINT
#error "KEMRA_PROXY_ECHO_ENDPOINT is a setting of the build"
#endif
#ifndef KEMRA_UPDATE_FEED_URL
#error "KEMRA_UPDATE_FEED_URL is a setting of the build"
#endif

namespace kemra {

namespace {

struct Row {
    Endpoint endpoint;
    std::string_view name;
    std::string_view built_in;
};

// One row per service, in the order of the enum.
constexpr std::array<Row, ENDPOINT_COUNT> TABLE { {
    { Endpoint::Tmdb, "tmdb", "https://api.themoviedb.org" },
    { Endpoint::TmdbImages, "tmdb_images", "https://image.tmdb.org" },
    { Endpoint::Tvmaze, "tvmaze", "https://api.tvmaze.com" },
    { Endpoint::Rpdb, "rpdb", "https://api.ratingposterdb.com" },
    // Trailer watch pages and the person pages' links.
    { Endpoint::VideoSite, "video_site", "https://www.youtube.com" },
    { Endpoint::Imdb, "imdb", "https://www.imdb.com" },
    // Chosen when the program is built: the connection test asks it which
    // address it sees.
    { Endpoint::ProxyEcho, "proxy_echo", KEMRA_PROXY_ECHO_ENDPOINT },
    // The Stremio account the page signs in to.
    { Endpoint::StremioApi, "stremioApi", "https://api.strem.io" },
    // The manifest of the addon every Stremio page starts with.
    { Endpoint::Cinemeta, "cinemeta", "https://v3-cinemeta.strem.io/manifest.json" },
    // Names the page's built-in stream badge rules; their payload ships with
    // the page.
    { Endpoint::BadgeRules, "badgeRules", "https://rules.kemra.app/badges/default.json" },
    // The page's sports data: the site API, its second host (same paths), the
    // core API and the image CDN. Only the page calls them; the rows are here
    // so test overrides reach it.
    { Endpoint::EspnSite, "espn_site", "https://site.api.espn.com" },
    { Endpoint::EspnSiteWeb, "espn_site_web", "https://site.web.api.espn.com" },
    { Endpoint::EspnCore, "espn_core", "https://sports.core.api.espn.com" },
    { Endpoint::EspnCdn, "espn_cdn", "https://a.espncdn.com" },
    // The TVmaze web site (not its API), for the page's show links.
    { Endpoint::TvmazeSite, "tvmazeSite", "https://www.tvmaze.com" },
    // The subtitle services the page searches and downloads from.
    { Endpoint::OpenSubtitles, "opensubtitles", "https://api.opensubtitles.com" },
    { Endpoint::SubSource, "subsource", "https://api.subsource.net" },
    // yt-dlp's releases: the API that names the latest tag, and the web host
    // that serves each release's files and their SHA2-256SUMS list.
    { Endpoint::YtdlpApi, "ytdlpApi", "https://api.github.com" },
    { Endpoint::YtdlpReleases, "ytdlpReleases", "https://github.com" },
    // The scrobbling services' APIs, the Simkl web site (its PIN page and the
    // settings' link) and the poster service that serves artwork by IMDb id.
    // Only the page calls them; the rows are here so test overrides reach it.
    { Endpoint::Trakt, "trakt", "https://api.trakt.tv" },
    { Endpoint::Simkl, "simkl", "https://api.simkl.com" },
    { Endpoint::SimklSite, "simklSite", "https://simkl.com" },
    { Endpoint::Posters, "posters", "https://images.metahub.space" },
    // Where a series episode's intro starts and ends; only the page asks it.
    { Endpoint::IntroSegments, "introSegments", "https://api.introdb.app" },
    // Where the program's own releases are published, chosen when it is
    // built; empty in a build that has none, whose update checks then fail.
    { Endpoint::ReleaseFeed, "releaseFeed", KEMRA_UPDATE_FEED_URL },
    // The Nuvio account service and the two debrid clouds its library lists.
    // Only the page calls them; the rows are here so test overrides reach it.
    { Endpoint::Nuvio, "nuvio", "https://sync.nuvio.app" },
    { Endpoint::Torbox, "torbox", "https://api.torbox.app" },
    { Endpoint::Premiumize, "premiumize", "https://www.premiumize.me" },
} };

constexpr bool rows_in_enum_order()
{
    for (std::size_t i = 0; i < TABLE.size(); ++i) {
        if (static_cast<std::size_t>(TABLE[i].endpoint) != i)
            return false;
    }
    return true;
}
static_assert(rows_in_enum_order());

// An http or https URL with something after the scheme.
bool is_web_address(std::string_view url)
{
    for (std::string_view scheme : { std::string_view("http://"), std::string_view("https://") }) {
        if (url.size() > scheme.size() && url.starts_with(scheme))
            return true;
    }
    return false;
}

const Row* row_named(std::string_view name)
{
    auto it = std::find_if(TABLE.begin(), TABLE.end(), [name](const Row& row) { return row.name == name; });
    return it == TABLE.end() ? nullptr : &*it;
}

}

Endpoints::Endpoints()
{
    for (const auto& row : TABLE)
        m_urls[static_cast<std::size_t>(row.endpoint)] = std::string(row.built_in);
}

const Endpoints& Endpoints::built_in()
{
    static const Endpoints table;
    return table;
}

EndpointsAtStart Endpoints::from_environment(const EnvironmentLookup& variable)
{
    EndpointsAtStart start;
    auto text = variable(TEST_ENDPOINTS_VARIABLE);
    if (!text)
        return start;
    if (variable(TEST_AUTOMATION_VARIABLE) != "1") {
        start.refused.emplace_back(endpoint_texts::WITHOUT_AUTOMATION);
        return start;
    }
    auto parsed = parse_json(*text);
    if (!parsed || !parsed.value().is_object()) {
        start.refused.emplace_back(endpoint_texts::NOT_AN_OBJECT);
        return start;
    }
    for (const auto& [name, value] : parsed.value().items()) {
        const Row* row = row_named(name);
        if (!row) {
            start.refused.push_back(fmt::format(endpoint_texts::UNKNOWN_NAME, name));
            continue;
        }
        if (!value.is_string() || !is_web_address(value.get_ref<const std::string&>())) {
            start.refused.push_back(fmt::format(endpoint_texts::NOT_WEB_ADDRESS, name));
            continue;
        }
        start.table.m_urls[static_cast<std::size_t>(row->endpoint)] = value.get<std::string>();
        start.table.m_overrides[name] = value;
    }
    return start;
}

}
