#include "proxy/stream_relay.h"

#include "core/ascii.h"
#include "core/constant_time.h"
#include "core/log.h"
#include "core/percent_encoding.h"
#include "core/random_hex.h"
#include "core/redact.h"
#include "net/http_client.h"
#include "proxy/logger.h"
#include "proxy/proxy_config.h"
#include "proxy/relay_request.h"
#include "proxy/socket_io.h"
#include "proxy/stream_playlist.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace kemra::proxy {

namespace {

constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;
constexpr auto HEAD_TIMEOUT = std::chrono::seconds(30);
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(30);
constexpr std::size_t TOKEN_BYTES = 16;
// Playlists run to some kilobytes; a longer "playlist" is handed on unread.
constexpr std::size_t MAX_PLAYLIST_BYTES = 4 * 1024 * 1024;

// An http(s) address cut where the relay cuts it.
struct UrlParts {
    std::string directory; // scheme, user info, host, port and the path up to its last "/" (or its first)
    std::string segment;   // the rest of the path
    std::string query;     // without its "?"; the fragment is dropped
};

// Directory: a token stands for the address's directory, where relative
// references resolve. Origin: for the host's root, where any path of a
// playlist's absolute references can follow it.
enum class Cut { Directory, Origin };

std::optional<UrlParts> split_url(std::string_view url, Cut cut = Cut::Directory)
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
    auto slash = cut == Cut::Directory ? path.rfind('/') : path.find('/');
    if (slash != std::string_view::npos) {
        parts.directory = std::string(url.substr(0, authority_end + slash + 1));
        parts.segment = std::string(path.substr(slash + 1));
    } else {
        parts.directory = std::string(url.substr(0, authority_end)) + "/";
    }
    if (path_end < url.size() && url[path_end] == '?') {
        auto fragment = url.find('#', path_end);
        auto query_end = fragment == std::string_view::npos ? url.size() : fragment;
        parts.query = std::string(url.substr(path_end + 1, query_end - path_end - 1));
    }
    return parts;
}

std::string rest_of(const UrlParts& parts)
{
    return parts.query.empty() ? parts.segment : parts.segment + "?" + parts.query;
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

// Headers of a hop, not of the request: the relay's connection is not the
// upstream's. Accept-Encoding too, so a playlist comes as text the relay can read.
bool is_dropped_request_header(std::string_view name)
{
    static constexpr std::string_view DROPPED[] = { "host", "connection", "keep-alive", "proxy-connection",
        "proxy-authorization", "te", "trailer", "transfer-encoding", "upgrade", "content-length", "expect",
        "accept-encoding" };
    auto lower = ascii_lower(name);
    return std::find(std::begin(DROPPED), std::end(DROPPED), lower) != std::end(DROPPED);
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

// The head handed to the client. With `length`, the body was rewritten: it
// is whole, of that length, and no byte range of the upstream's.
std::string answer_head(const net::HttpResponse& head, std::optional<std::size_t> length)
{
    std::string answer = length ? "HTTP/1.1 200 OK\r\n" : fmt::format("HTTP/1.1 {} {}\r\n", head.status, head.status_text);
    for (const auto& [name, value] : head.headers) {
        auto lower = ascii_lower(name);
        if (length && (lower == "content-length" || lower == "content-range" || lower == "accept-ranges"))
            continue;
        if (is_forwarded_answer_header(name))
            answer += fmt::format("{}: {}\r\n", name, value);
    }
    if (length)
        answer += fmt::format("Content-Length: {}\r\n", *length);
    answer += "Connection: close\r\n\r\n";
    return answer;
}

// Whether `size` bytes are all of the upstream's body, so it may be rewritten.
bool is_whole_body(const net::HttpResponse& head, std::size_t size)
{
    if (head.status == 200)
        return true;
    auto range = head.header("Content-Range");
    return head.status == 206 && range && size > 0 && *range == fmt::format("bytes 0-{}/{}", size - 1, size);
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

    // A token of `owner` for a redirect target or a playlist's reference: one
    // it has for that directory when it serves the target unchanged, else a
    // new one while `limit` allows.
    Result<std::string> target_token(std::uint64_t owner, const UrlParts& target, std::size_t limit)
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
            return Error::format("more than {} places beside the address itself", limit);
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
    auto* serving = relay.get();
    relay->m_server->start(
        [serving](UniqueFd client, std::stop_token stop) { serving->serve(std::move(client), stop); }, std::move(limits));
    return relay;
}

StreamRelay::StreamRelay(Options options, std::unique_ptr<LoopbackServer> server)
    : m_options(std::move(options))
    , m_mappings(std::make_shared<StreamMappings>())
    , m_server(std::move(server))
{
    // Without a source libcurl would read a proxy out of the environment.
    if (!m_options.proxy)
        m_options.proxy = std::make_shared<ProxyConfig>();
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
        if (!is_dropped_request_header(name))
            upstream.headers.emplace_back(name, value);
    }
    // The player follows redirects and keeps its own time limits; the relay
    // hands the bytes on as they came.
    upstream.redirects.max_redirects = 0;
    upstream.decode_content = false;
    // FFmpeg read these streams without checking certificates, and mpv plays
    // them so: a stream the user can watch must stay one they can record.
    upstream.verify_peer = false;
    upstream.connect_timeout = CONNECT_TIMEOUT;
    upstream.low_speed = net::LowSpeedLimit { 1, m_options.idle_timeout };
    // A live stream has no end; its bytes are handed on, never kept (a
    // playlist is held only up to MAX_PLAYLIST_BYTES).
    upstream.max_body_bytes = std::numeric_limits<std::size_t>::max();
    upstream.stop = stop;

    // Head: no final head yet. Sniffing: the head waits for the first bytes,
    // which tell a playlist. Playlist: the body is held until it is whole.
    // Streaming: the head is sent and every chunk follows as it comes.
    enum class Stage { Head, Sniffing, Playlist, Streaming, Done };
    Stage stage = Stage::Head;
    net::HttpResponse head;
    std::string held;
    bool client_gone = false;
    auto send = [&](std::string_view bytes) {
        if (!client_gone && !send_all(client, bytes, wait))
            client_gone = true;
        return !client_gone;
    };
    auto stream_from_here = [&] {
        stage = Stage::Streaming;
        return send(answer_head(head, std::nullopt)) && send(std::exchange(held, {}));
    };
    upstream.keep_reading = [&](const net::HttpResponse& final_head) {
        if (stage != Stage::Head)
            return !client_gone;
        if (auto location = final_head.header("Location"); location && is_redirect(final_head.status)) {
            // Answered whole: the redirect's body is the upstream's business.
            send(redirect_answer(final_head.status, owner, url, *location));
            stage = Stage::Done;
            return false;
        }
        head = final_head;
        if (request.method == "GET" && (head.status == 200 || head.status == 206)) {
            stage = Stage::Sniffing;
            return true;
        }
        return stream_from_here();
    };
    upstream.on_body = [&](std::string_view chunk) {
        switch (stage) {
        case Stage::Sniffing: {
            held.append(chunk);
            auto playlist = looks_like_playlist(held);
            if (!playlist)
                return true;
            if (!*playlist)
                return stream_from_here();
            stage = Stage::Playlist;
            return true;
        }
        case Stage::Playlist:
            held.append(chunk);
            // Too long to be read whole: handed on as it is.
            return held.size() <= MAX_PLAYLIST_BYTES || stream_from_here();
        case Stage::Streaming:
            return send(chunk);
        case Stage::Head:
        case Stage::Done:
            break;
        }
        return false;
    };

    auto client_options = net::HttpClientOptions { .user_agent = {}, .proxy = m_options.proxy, .ca_file = m_options.ca_file };
    auto http = net::HttpClient::create(client_options);
    auto response = http ? http.value().perform(upstream) : Result<net::HttpResponse>(http.error());
    if (!response) {
        if (stage == Stage::Streaming || stage == Stage::Done)
            return; // the client has had a head: the closed connection tells it the rest
        logger()->warn("[StreamRelay] Could not fetch a stream of {}: {}", url_scheme_and_host(url),
            redact_text(response.error().message));
        bool timed_out = http && http.value().last_failure() == net::TransferFailure::TimedOut;
        (void)send(timed_out ? empty_answer(504, "Gateway Timeout") : empty_answer(502, "Bad Gateway"));
        return;
    }
    if (stage == Stage::Head && !upstream.keep_reading(response.value()))
        return;
    if (stage == Stage::Sniffing || (stage == Stage::Playlist && !is_whole_body(head, held.size()))) {
        (void)stream_from_here();
        return;
    }
    if (stage != Stage::Playlist)
        return;
    bool unmapped = false;
    auto body = rewrite_playlist(held, url, [&](const std::string& absolute) {
        auto relayed = relay_reference(owner, absolute);
        unmapped = unmapped || !relayed;
        return relayed;
    });
    if (unmapped)
        logger()->warn("[StreamRelay] A playlist of {} names more hosts than the relay maps; some references stay as they were",
            url_scheme_and_host(url));
    (void)(send(answer_head(head, body.size())) && send(body));
}

std::optional<std::string> StreamRelay::relay_reference(std::uint64_t owner, const std::string& absolute)
{
    auto parts = split_url(absolute, Cut::Origin);
    if (!parts)
        return std::nullopt;
    auto token = m_mappings->target_token(owner, *parts, m_options.max_redirect_mappings);
    if (!token)
        return std::nullopt;
    return loopback_url(token.value(), rest_of(*parts));
}

std::string StreamRelay::redirect_answer(long status, std::uint64_t owner, const std::string& from, std::string_view location)
{
    auto target = resolve_reference(from, location);
    auto parts = target ? split_url(*target) : std::nullopt;
    if (!parts) {
        logger()->warn("[StreamRelay] A stream of {} redirects where the relay cannot follow", url_scheme_and_host(from));
        return empty_answer(502, "Bad Gateway");
    }
    auto token = m_mappings->target_token(owner, *parts, m_options.max_redirect_mappings);
    if (!token) {
        logger()->warn(
            "[StreamRelay] A stream of {} redirects too often: {}", url_scheme_and_host(from), token.error().message);
        return empty_answer(502, "Bad Gateway");
    }
    auto location_line = fmt::format("Location: {}\r\n", loopback_url(token.value(), rest_of(*parts)));
    return empty_answer(static_cast<int>(status), "Redirect", location_line);
}

Result<RelayedUrl> relay_child_url(StreamRelay* relay, std::string_view url)
{
    if (!relay || !split_url(url))
        return RelayedUrl(std::string(url));
    return relay->map(url);
}

}
