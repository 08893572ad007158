#include "proxy/stream_relay.h"

#include "core/ascii.h"
#include "core/constant_time.h"
#include "core/log.h"
#include "core/percent_encoding.h"
#include "core/random_hex.h"
#include "core/redact.h"
#include "net/http_client.h"
#include "proxy/relay_request.h"
#include "proxy/socket_io.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace kemra::proxy {

namespace {

constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
constexpr auto HEAD_TIMEOUT = std::chrono::seconds(30);
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(30);
constexpr std::size_t TOKEN_BYTES = 16;

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::proxy");
}

// An http(s) address cut where the relay cuts it.
struct UrlParts {
    std::string directory; // scheme, user info, host, port and the path up to its last "/"
    std::string segment;   // the path after its last "/"
    std::string query;     // without its "?"; the fragment is dropped
};

std::optional<UrlParts> split_url(std::string_view url)
{
    auto separator = url.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    auto scheme = ascii_lower(url.substr(0, separator));
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    auto authority_start = separator + 3;
    auto authority_end = url.find_first_of("/?#", authority_start);
    if (authority_end == std::string_view::npos)
        authority_end = url.size();
    if (authority_end == authority_start)
        return std::nullopt;
    auto path_end = url.find_first_of("?#", authority_end);
    if (path_end == std::string_view::npos)
        path_end = url.size();
    UrlParts parts;
    auto path = url.substr(authority_end, path_end - authority_end);
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) {
        parts.directory = std::string(url.substr(0, authority_end + slash + 1));
        parts.segment = std::string(path.substr(slash + 1));
    } else {
        parts.directory = std::string(url.substr(0, authority_end)) + "/";
    }
    if (path_end < url.size() && url[path_end] == '?') {
        auto fragment = url.find('#', path_end);
        parts.query = std::string(url.substr(path_end + 1, fragment == std::string_view::npos ? std::string_view::npos : fragment - path_end - 1));
    }
    return parts;
}

// `reference` (a redirect's Location) against the address it came from.
std::optional<std::string> resolve_reference(const std::string& base, std::string_view reference)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    std::string text(reference);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* resolved = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK || !resolved)
        return std::nullopt;
    std::string answer(resolved);
    curl_free(resolved);
    return answer;
}

// A request path that could climb out of its directory ("..", also escaped),
// or that holds bytes no request target may.
bool is_unsafe_rest(std::string_view rest)
{
    if (std::any_of(rest.begin(), rest.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return true;
    auto path = rest.substr(0, rest.find('?'));
    while (true) {
        auto slash = path.find('/');
        auto segment = ascii_lower(percent_decode_lenient(path.substr(0, slash)));
        if (segment == "." || segment == "..")
            return true;
        if (slash == std::string_view::npos)
            return false;
        path.remove_prefix(slash + 1);
    }
}

// Headers of a hop, not of the request: the relay's connection is not the upstream's.
bool is_hop_header(std::string_view name)
{
    static constexpr std::string_view HOP[] = { "host", "connection", "keep-alive", "proxy-connection",
        "proxy-authorization", "te", "trailer", "transfer-encoding", "upgrade", "content-length", "expect" };
    auto lower = ascii_lower(name);
    return std::find(std::begin(HOP), std::end(HOP), lower) != std::end(HOP);
}

// The answer headers a player acts on.
bool is_forwarded_answer_header(std::string_view name)
{
    static constexpr std::string_view KEPT[] = { "content-type", "content-length", "content-range", "accept-ranges",
        "content-encoding", "last-modified", "etag", "set-cookie" };
    auto lower = ascii_lower(name);
    return lower.starts_with("icy-") || std::find(std::begin(KEPT), std::end(KEPT), lower) != std::end(KEPT);
}

bool is_redirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}

// Every token the relay answers for, with the directory it stands for.
class StreamMappings {
public:
    struct Mapping {
        std::string token;
        std::uint64_t owner { 0 };
        std::string directory;
        // The address the mapping was made for, whose query the token hides:
        // a request for exactly this segment gets the query back.
        std::string entry_segment;
        std::string entry_query;
    };

    std::uint64_t new_owner()
    {
        std::lock_guard lock(m_mutex);
        return m_next_owner++;
    }

    Result<std::string> add(std::uint64_t owner, UrlParts parts)
    {
        auto token = KEMRA_TRY(random_hex(TOKEN_BYTES));
        std::lock_guard lock(m_mutex);
        m_mappings.push_back({ token, owner, std::move(parts.directory), std::move(parts.segment), std::move(parts.query) });
        return token;
    }

    // Every token is compared in full, so the time a lookup takes tells
    // nothing about how close a guess came.
    std::optional<Mapping> find(std::string_view token) const
    {
        std::lock_guard lock(m_mutex);
        std::optional<Mapping> found;
        for (const auto& mapping : m_mappings) {
            if (constant_time_equals(mapping.token, token))
                found = mapping;
        }
        return found;
    }

    // A token of `owner` for a redirect target: one it has for that directory
    // when it serves the target unchanged, else a new one while `limit` allows.
    Result<std::string> redirect_token(std::uint64_t owner, const UrlParts& target, std::size_t limit)
    {
        std::lock_guard lock(m_mutex);
        std::size_t owned = 0;
        for (const auto& mapping : m_mappings) {
            if (mapping.owner != owner)
                continue;
            ++owned;
            bool adds_query = target.query.empty() && target.segment == mapping.entry_segment && !mapping.entry_query.empty();
            if (mapping.directory == target.directory && !adds_query)
                return mapping.token;
        }
        if (owned > limit)
            return Error::format("more than {} redirect targets", limit);
        auto token = KEMRA_TRY(random_hex(TOKEN_BYTES));
        m_mappings.push_back({ token, owner, target.directory, {}, {} });
        return token;
    }

    void drop(std::uint64_t owner)
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_mappings, [owner](const Mapping& mapping) { return mapping.owner == owner; });
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Mapping> m_mappings;
    std::uint64_t m_next_owner { 1 };
};

RelayedUrl::RelayedUrl(std::string url)
    : m_url(std::move(url))
{
}

RelayedUrl::RelayedUrl(std::string url, std::shared_ptr<StreamMappings> mappings, std::uint64_t owner)
    : m_url(std::move(url))
    , m_mappings(std::move(mappings))
    , m_owner(owner)
{
}

RelayedUrl::RelayedUrl(RelayedUrl&& other) noexcept
    : m_url(std::move(other.m_url))
    , m_mappings(std::move(other.m_mappings))
    , m_owner(other.m_owner)
{
}

RelayedUrl& RelayedUrl::operator=(RelayedUrl&& other) noexcept
{
    if (this != &other) {
        release();
        m_url = std::move(other.m_url);
        m_mappings = std::move(other.m_mappings);
        m_owner = other.m_owner;
    }
    return *this;
}

RelayedUrl::~RelayedUrl()
{
    release();
}

void RelayedUrl::release()
{
    if (m_mappings)
        m_mappings->drop(m_owner);
    m_mappings.reset();
}

Result<std::unique_ptr<StreamRelay>> StreamRelay::start(Options options)
{
    auto server = KEMRA_TRY(LoopbackServer::bind());
    std::unique_ptr<StreamRelay> relay(new StreamRelay(std::move(options), std::move(server)));
    LoopbackServer::Limits limits { relay->m_options.max_connections, empty_answer(503, "Service Unavailable") };
    relay->m_server->start([relay = relay.get()](UniqueFd client, std::stop_token stop) { relay->serve(std::move(client), stop); },
        std::move(limits));
    return relay;
}

StreamRelay::StreamRelay(Options options, std::unique_ptr<LoopbackServer> server)
    : m_options(std::move(options))
    , m_mappings(std::make_shared<StreamMappings>())
    , m_server(std::move(server))
{
}

StreamRelay::~StreamRelay() = default;

Result<RelayedUrl> StreamRelay::map(std::string_view url)
{
    auto parts = split_url(url);
    if (!parts)
        return Error { texts::NOT_RELAYABLE };
    auto segment = parts->segment;
    auto owner = m_mappings->new_owner();
    auto token = KEMRA_TRY(m_mappings->add(owner, std::move(*parts)));
    return RelayedUrl(loopback_url(token, segment), m_mappings, owner);
}

std::string StreamRelay::loopback_url(std::string_view token, std::string_view rest) const
{
    return fmt::format("http://127.0.0.1:{}/{}/{}", port(), token, rest);
}

void StreamRelay::serve(UniqueFd client, std::stop_token stop)
{
    SocketWait wait { m_server->stop_fd(), HEAD_TIMEOUT };
    std::string data;
    auto head_size = read_head(client.get(), data, MAX_HEAD_BYTES, wait);
    if (!head_size) {
        if (data.size() >= MAX_HEAD_BYTES)
            (void)send_all(client.get(), empty_answer(431, "Request Header Fields Too Large"), wait);
        return;
    }
    auto parse = parse_stream_request(std::string_view(data).substr(0, head_size.value()));
    if (!parse.ok()) {
        (void)send_all(client.get(), empty_answer(parse.refusal.status, parse.refusal.reason), wait);
        return;
    }
    // "/<token>/<rest>"
    std::string_view target = parse.request.target;
    target.remove_prefix(1);
    auto slash = target.find('/');
    auto mapping = slash == std::string_view::npos ? std::nullopt : m_mappings->find(target.substr(0, slash));
    if (!mapping) {
        (void)send_all(client.get(), empty_answer(404, "Not Found"), wait);
        return;
    }
    auto rest = target.substr(slash + 1);
    if (is_unsafe_rest(rest)) {
        (void)send_all(client.get(), empty_answer(400, "Bad Request"), wait);
        return;
    }
    for (const auto& [name, value] : parse.request.headers) {
        if (!net::check_header(name, value)) {
            (void)send_all(client.get(), empty_answer(400, "Bad Request"), wait);
            return;
        }
    }
    std::string url = mapping->directory + std::string(rest);
    if (rest == mapping->entry_segment && !mapping->entry_query.empty())
        url += "?" + mapping->entry_query;
    relay_transfer(client.get(), parse.request, mapping->owner, url, stop);
}

void StreamRelay::relay_transfer(
    int client, const StreamRequest& request, std::uint64_t owner, const std::string& url, std::stop_token stop)
{
    SocketWait wait { m_server->stop_fd(), m_options.idle_timeout };
    net::HttpRequest upstream;
    upstream.method = request.method;
    upstream.url = url;
    for (const auto& [name, value] : request.headers) {
        if (!is_hop_header(name))
            upstream.headers.emplace_back(name, value);
    }
    // The player's own redirects, encodings and time limits apply; the relay
    // only hands bytes on.
    upstream.redirects.max_redirects = 0;
    upstream.decode_content = false;
    upstream.connect_timeout = CONNECT_TIMEOUT;
    upstream.low_speed = net::LowSpeedLimit { 1, m_options.idle_timeout };
    upstream.stop = stop;

    bool answered = false;
    bool client_gone = false;
    auto answer_head = [&](const net::HttpResponse& head) {
        if (answered)
            return;
        answered = true;
        std::string answer;
        if (is_redirect(head.status) && head.header("Location")) {
            answer = redirect_answer(head.status, owner, url, *head.header("Location"));
        } else {
            answer = fmt::format("HTTP/1.1 {} {}\r\n", head.status, head.status_text);
            for (const auto& [name, value] : head.headers) {
                if (is_forwarded_answer_header(name))
                    answer += fmt::format("{}: {}\r\n", name, value);
            }
            answer += "Connection: close\r\n\r\n";
        }
        if (!send_all(client, answer, wait))
            client_gone = true;
    };
    upstream.keep_reading = [&](const net::HttpResponse& head) {
        answer_head(head);
        // A redirect was answered whole: its body is the upstream's business.
        return !client_gone && !is_redirect(head.status);
    };
    upstream.on_body = [&](std::string_view chunk) {
        if (client_gone || !send_all(client, chunk, wait)) {
            client_gone = true;
            return false;
        }
        return true;
    };

    auto client_options = net::HttpClientOptions { .user_agent = {}, .proxy = m_options.proxy, .ca_file = m_options.ca_file };
    auto http = net::HttpClient::create(client_options);
    if (!http) {
        (void)send_all(client, empty_answer(502, "Bad Gateway"), wait);
        return;
    }
    auto response = http.value().perform(upstream);
    if (response && !answered)
        answer_head(response.value());
    if (!response && !answered) {
        logger()->warn("[StreamRelay] Could not fetch a stream of {}: {}", url_scheme_and_host(url),
            redact_text(response.error().message));
        bool timed_out = http.value().last_failure() == net::TransferFailure::TimedOut;
        (void)send_all(client, timed_out ? empty_answer(504, "Gateway Timeout") : empty_answer(502, "Bad Gateway"), wait);
    }
}

std::string StreamRelay::redirect_answer(long status, std::uint64_t owner, const std::string& from, std::string_view location)
{
    auto target = resolve_reference(from, location);
    auto parts = target ? split_url(*target) : std::nullopt;
    if (!parts) {
        logger()->warn("[StreamRelay] A stream of {} redirects where the relay cannot follow", url_scheme_and_host(from));
        return empty_answer(502, "Bad Gateway");
    }
    auto token = m_mappings->redirect_token(owner, *parts, m_options.max_redirect_mappings);
    if (!token) {
        logger()->warn("[StreamRelay] A stream of {} redirects too often: {}", url_scheme_and_host(from), token.error().message);
        return empty_answer(502, "Bad Gateway");
    }
    auto rest = parts->query.empty() ? parts->segment : parts->segment + "?" + parts->query;
    return empty_answer(static_cast<int>(status), "Redirect", fmt::format("Location: {}\r\n", loopback_url(token.value(), rest)));
}

Result<RelayedUrl> relay_child_url(StreamRelay* relay, std::string_view url)
{
    if (!relay || !split_url(url))
        return RelayedUrl(std::string(url));
    return relay->map(url);
}

}
