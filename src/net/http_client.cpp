/*
 * Runs blocking HTTP(S) transfers over a reusable libcurl easy handle. perform() sends a request
 * either straight to run_transfer(), where libcurl follows redirects, or through
 * follow_publicly(), which runs one transfer per hop and checks each target's host first.
 * run_transfer() resets the handle, sets its options and lends libcurl pointers to a Transfer on
 * its stack; the callbacks fill that object while curl_easy_perform() runs, and the flags they
 * leave decide afterwards which error or response is returned. The cause of a failure is kept in
 * m_last_failure.
 */
#include "net/http_client.h"

#include "core/byte_count.h"
#include "core/nul_byte.h"
#include "core/redact.h"
#include "net/public_address.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <mutex>
#include <utility>

namespace kemra::net {

namespace {

// Set for the first address and for redirects alike, so a redirect cannot lead libcurl to another
// scheme it supports.
constexpr const char* WEB_PROTOCOLS = "http,https";

// Owner of the header list handed to libcurl.
class HeaderSlist {
public:
    // Not copyable, because two owners of one list would free it twice.
    HeaderSlist() = default;
    HeaderSlist(const HeaderSlist&) = delete;
    HeaderSlist& operator=(const HeaderSlist&) = delete;
    ~HeaderSlist() { curl_slist_free_all(m_list); }

    // libcurl copies the line, so a temporary string may be passed.
    Result<void> append(const std::string& line)
    {
        auto* grown = curl_slist_append(m_list, line.c_str());
        if (!grown)
            return Error::format(texts::REQUEST_FAILED, "out of memory");
        // Assigned after the null check: a failed append leaves the old list intact, and the
        // destructor still needs its pointer to free it.
        m_list = grown;
        return {};
    }
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list { nullptr };
};

// The cast matters: isalnum() is undefined for negative values, which a plain char above 127 can
// have.
bool is_token_char(char c)
{
    static constexpr std::string_view EXTRA = "!#$%&'*+-.^_`|~";
    return std::isalnum(static_cast<unsigned char>(c)) || EXTRA.find(c) != std::string_view::npos;
}

bool is_token(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The order of the tests decides the answer. A time-out before the head was delivered is TimedOut,
// while the same code after it is Body, because `response_began` is tested before the switch.
TransferFailure classify_failure(CURLcode code, bool response_began)
{
    if (code == CURLE_TOO_MANY_REDIRECTS)
        return TransferFailure::Redirect;
    if (response_began)
        return TransferFailure::Body;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return TransferFailure::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PROXY:
        return TransferFailure::Connect;
    default:
        return TransferFailure::Other;
    }
}

// What one transfer's callbacks share.
struct Transfer {
    const HttpRequest& request;
    CURL* handle;
    HttpResponse response;
    // Set by deliver_head(), so on_head runs at most once per transfer. It also tells
    // classify_failure() whether a response had begun.
    bool head_delivered { false };
    bool stopped_by_caller { false };
    // Stays at or below request.max_body_bytes; on_body() relies on this for its subtraction.
    std::size_t body_bytes { 0 };
    bool too_large { false };
    // An exception must not unwind through libcurl's C frames, so the callbacks store it here and
    // run_transfer() rethrows it once curl_easy_perform() has returned.
    std::exception_ptr failure;

    void on_status_line(std::string_view line)
    {
        // "HTTP/1.1 200 OK" or "HTTP/2 200": a new response head begins (after a
        // redirect or an interim 1xx answer).
        response.headers.clear();
        // Cleared before the early return below, so a status line without a reason phrase cannot
        // keep the phrase of the previous head.
        response.status_text.clear();
        auto first_space = line.find(' ');
        if (first_space == std::string_view::npos)
            return;
        // "HTTP/1.1 200 OK" leaves "200 OK", which splits into 200 and "OK". "HTTP/2 200" leaves
        // "200" with no second space, so the whole rest is the code and the text stays empty.
        auto rest = line.substr(first_space + 1);
        auto second_space = rest.find(' ');
        auto code = rest.substr(0, second_space);
        long status = 0;
        std::from_chars(code.data(), code.data() + code.size(), status);
        response.status = status;
        if (second_space != std::string_view::npos)
            response.status_text = std::string(trim(rest.substr(second_space + 1)));
    }

    // An interim answer, or a redirect libcurl goes on to follow (or fails
    // on), is not the response the caller waits for.
    bool head_is_final() const
    {
        // With max_redirects at 10, a 301 with a Location is not final, but a 304 without one is.
        // With max_redirects at 0 every status from 200 up is final, which lets follow_publicly()
        // see each redirect's head.
        if (response.status < 200)
            return false;
        bool redirect = response.status >= 300 && response.status < 400 && response.header("Location");
        return !(redirect && request.redirects.max_redirects > 0);
    }

    // False ends the transfer.
    bool on_header_line(std::string_view raw)
    {
        if (raw.starts_with("HTTP/")) {
            on_status_line(trim(raw));
            return true;
        }
        auto line = trim(raw);
        // The blank line ends a head. Without keep_reading nothing is delivered here; the head
        // then waits for the first body chunk or the end of the transfer.
        if (line.empty()) {
            if (request.keep_reading && head_is_final()) {
                // Delivering first fills in the final status and URL, so keep_reading sees the
                // same values as on_head.
                deliver_head();
                if (!request.keep_reading(response)) {
                    stopped_by_caller = true;
                    return false;
                }
            }
            return true;
        }
        // Tests `raw`, since trimming has already removed the leading blank from `line`. The check
        // for existing headers guards the back() calls.
        if ((raw.front() == ' ' || raw.front() == '\t') && !response.headers.empty()) {
            // An obsolete folded continuation of the previous header.
            response.headers.back().second += ' ';
            response.headers.back().second += line;
            return true;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return true;
        // Splits at the first colon, so a value may hold more of them: "Location: /a:b" gives
        // "Location" and "/a:b".
        response.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
        return true;
    }

    // libcurl's own status replaces the parsed one unless it is 0. The URL text belongs to the
    // handle, so it is copied into the response.
    void fill_final_fields()
    {
        long code = 0;
        if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code != 0)
            response.status = code;
        char* url = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url)
            response.url = url;
    }

    void deliver_head()
    {
        if (head_delivered)
            return;
        head_delivered = true;
        fill_final_fields();
        if (request.on_head)
            request.on_head(response);
    }

    bool on_body(std::string_view chunk)
    {
        // libcurl passes on no body of a redirect it follows, so the first chunk proves that the
        // head is final.
        deliver_head();
        // Checked before the chunk is kept or passed on: what the caller sees
        // never exceeds the limit.
        if (chunk.size() > request.max_body_bytes - body_bytes) {
            too_large = true;
            return false;
        }
        // Since the sum never passes the limit, the subtraction above cannot wrap. With a limit of
        // 100 and 90 bytes counted, a chunk of 10 is taken and a chunk of 11 ends the transfer.
        body_bytes += chunk.size();
        if (!request.on_body) {
            response.body.append(chunk);
            return true;
        }
        if (!request.on_body(chunk)) {
            stopped_by_caller = true;
            return false;
        }
        return true;
    }
};

// Returning a count other than size * count makes libcurl stop with CURLE_WRITE_ERROR; 0 is used
// for that here and in write_callback(). The flags in Transfer then tell run_transfer() why.
size_t header_callback(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    try {
        if (!transfer->on_header_line(std::string_view(data, size * count)))
            return 0;
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0;
    }
    return size * count;
}

size_t write_callback(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    try {
        if (!transfer->on_body(std::string_view(data, size * count)))
            return 0;
    } catch (...) {
        transfer->failure = std::current_exception();
        return 0;
    }
    return size * count;
}

// A nonzero answer ends the transfer with CURLE_ABORTED_BY_CALLBACK. libcurl also calls this while
// no data moves, so a stop request is noticed on a silent connection.
int progress_callback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    return transfer->request.stop.stop_requested() ? 1 : 0;
}

bool has_header(const HeaderList& headers, std::string_view name)
{
    return find_header(headers, name).has_value();
}

Result<void> set_method_and_body(CURL* handle, const HttpRequest& request)
{
    if (!is_token(request.method))
        return Error::format(texts::REQUEST_FAILED, fmt::format("invalid method `{}`", request.method));
    std::string method = request.method;
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });

    // HEAD needs CURLOPT_NOBODY: changing just the method word would leave libcurl waiting for a
    // body that never comes. A body set on a HEAD request is not sent.
    if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && !request.body) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        // Setting post fields already makes the request a POST, so other methods replace just the
        // word: a PUT with a body is sent as a POST renamed to PUT, and a DELETE without one as a
        // renamed GET.
        if (method != "POST")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (request.body) {
            // The size must be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes at
            // once. Without it libcurl would measure the text up to the first NUL and cut binary
            // bodies short.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.body->data());
        } else if (method == "POST") {
            // Declares a length of zero; a POST without post fields would make libcurl ask its
            // read callback for data.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, "");
        }
    }
    return {};
}

// Sets the transfer's proxy; credentials go to libcurl apart from the address.
Result<void> set_proxy(CURL* handle, const std::optional<ProxyRoute>& route)
{
    if (!route) {
        // "" keeps libcurl from reading a proxy out of the environment.
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
        return {};
    }
    if (!is_usable_proxy_url(route->url))
        return Error::format(texts::REQUEST_FAILED, "the proxy address cannot be used");
    curl_easy_setopt(handle, CURLOPT_PROXY, route->url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, route->no_proxy.c_str());
    if (route->credentials) {
        // Passed as separate options, the user name and password need no URL escaping and may
        // contain characters such as ':' or '@'.
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, route->credentials->user.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, route->credentials->password.c_str());
    }
    return {};
}

// The addresses a public-only transfer may connect to besides public ones,
// and what it refused.
struct PublicGate {
    std::vector<std::pair<std::string, std::uint16_t>> allowed;
    // Stays empty until a socket is refused; run_transfer() then names this address in its error.
    std::string refused;
};

// libcurl calls this with the resolved address just before connecting, so the address tested is
// the one the socket is meant for. CURL_SOCKET_BAD makes that attempt fail, and libcurl may go on
// to another address of the same host.
curl_socket_t open_public_socket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto* gate = static_cast<PublicGate*>(user);
    const auto* target = reinterpret_cast<const sockaddr*>(&address->addr);
    std::string text;
    std::uint16_t port = 0;
    if (!address_text(target, text, port)) {
        gate->refused = "the address";
        return CURL_SOCKET_BAD;
    }
    bool allowed = is_public_address(target);
    // An exception needs both the address text and the port to match; the same host on another
    // port stays refused.
    for (const auto& [host, allowed_port] : gate->allowed)
        allowed = allowed || (host == text && allowed_port == port);
    if (!allowed) {
        // IPv6 text contains colons itself, so brackets set the port apart, as in [::1]:80.
        gate->refused = address->family == AF_INET6 ? fmt::format("[{}]:{}", text, port) : fmt::format("{}:{}", text, port);
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

// Shared by all clients in the process, so that threads creating their first client together run
// the global set-up once.
std::once_flag s_global_init;

}

Result<void> check_header(std::string_view name, std::string_view value)
{
    if (!is_token(name))
        return Error::format(texts::REQUEST_FAILED, fmt::format("invalid header name `{}`", name));
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return Error::format(texts::REQUEST_FAILED, fmt::format("invalid value for header `{}`", name));
    return {};
}

Result<HttpClient> HttpClient::create(HttpClientOptions options)
{
    std::call_once(s_global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* handle = curl_easy_init();
    if (!handle)
        return Error::format(texts::REQUEST_FAILED, "could not create a transfer handle");
    return HttpClient(handle, std::move(options));
}

HttpClient::HttpClient(CURL* handle, HttpClientOptions options)
    : m_handle(handle)
    , m_options(std::move(options))
{
}

// The source is left with a null handle, which its destructor skips; it must not perform requests
// until another client is assigned to it.
HttpClient::HttpClient(HttpClient&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_options(std::move(other.m_options))
    , m_last_failure(other.m_last_failure)
{
}

HttpClient& HttpClient::operator=(HttpClient&& other) noexcept
{
    // Without this test, assigning a client to itself would free the handle and then keep the
    // dangling pointer.
    if (this != &other) {
        if (m_handle)
            curl_easy_cleanup(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
        m_options = std::move(other.m_options);
        m_last_failure = other.m_last_failure;
    }
    return *this;
}

HttpClient::~HttpClient()
{
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

namespace {

class UrlHandle {
public:
    UrlHandle()
        : m_url(curl_url())
    {
    }
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;
    ~UrlHandle() { curl_url_cleanup(m_url); }
    CURLU* get() const { return m_url; }

    // libcurl allocates the text, so it is copied and released here. A missing part, a failed read
    // and a handle that could not be created all answer nullopt.
    std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const
    {
        char* text = nullptr;
        if (!m_url || curl_url_get(m_url, which, &text, flags) != CURLUE_OK || !text)
            return std::nullopt;
        std::string copy(text);
        curl_free(text);
        return copy;
    }

private:
    CURLU* m_url;
};

// A redirect target, resolved against the address that sent it.
std::optional<std::string> resolve_reference(const std::string& base, const std::string& location)
{
    // Setting a URL on a handle that already holds one resolves relative references: with a base
    // path of /x/y, a Location of "z" gives /x/z, while an absolute Location replaces the base.
    UrlHandle url;
    if (!url.get() || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    return url.part(CURLUPART_URL);
}

// Resolves the address's host and refuses it when one of its addresses is not public.
Result<void> check_public_host(const std::string& address, const std::vector<PublicException>& exceptions)
{
    UrlHandle url;
    if (!url.get() || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK)
        return Error::format(texts::REQUEST_FAILED, "the address cannot be parsed");
    auto host = url.part(CURLUPART_HOST).value_or("");
    // CURLU_DEFAULT_PORT supplies the scheme's port when the address names none, 443 for https, so
    // exceptions can be compared by number.
    auto port_text = url.part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("0");
    // The URL parser keeps the brackets around an IPv6 host, while the exceptions and the resolver
    // are given the bare address.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    unsigned port = 0;
    std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    for (const auto& exception : exceptions) {
        if (exception.port == port && exception.host == host)
            return {};
    }
    // One address that is neither public nor excepted refuses the whole host. An exception also
    // matches by resolved address, so another name for the same host and port passes.
    for (const auto& resolved : resolve_host(host)) {
        bool excepted = false;
        for (const auto& exception : exceptions) {
            for (const auto& allowed : resolve_host(exception.host))
                excepted = excepted || (exception.port == port && allowed == resolved);
        }
        if (!excepted && !is_public_address_text(resolved))
            return Error::format(texts::REQUEST_FAILED, fmt::format(texts::NOT_PUBLIC, host));
    }
    return {};
}

// A 304 answers a conditional request and is never followed, even when it carries a Location.
bool is_redirect(const HttpResponse& head)
{
    return head.status >= 300 && head.status < 400 && head.status != 304 && head.header("Location");
}

}

// A public-only request follows its redirects itself: every target's name is
// resolved and checked before it is asked.
Result<HttpResponse> HttpClient::follow_publicly(const HttpRequest& request)
{
    HttpRequest hop = request;
    // Turns off libcurl's own following, so every redirect comes back here and its target is
    // checked before the next transfer.
    hop.redirects.max_redirects = 0;
    long left = request.redirects.max_redirects;
    for (;;) {
        if (auto checked = check_public_host(hop.url, request.public_exceptions); !checked) {
            m_last_failure = TransferFailure::NotPublic;
            return checked.error();
        }
        // Declared inside the loop, so each hop starts without a target; the two callbacks below
        // capture it by reference and run during run_transfer().
        std::optional<std::string> location;
        long status = 0;
        bool follows = request.redirects.max_redirects > 0;
        // Heads of redirects that will be followed are kept from the caller, who sees just the
        // final one.
        hop.on_head = [&](const HttpResponse& head) {
            if (!(follows && is_redirect(head)) && request.on_head)
                request.on_head(head);
        };
        hop.keep_reading = [&](const HttpResponse& head) {
            if (follows && is_redirect(head)) {
                location = std::string(*head.header("Location"));
                status = head.status;
                // Ends the hop before the redirect's body is read. run_transfer() reports this as
                // cancelled, but a set `location` makes the loop ignore that answer, and
                // m_last_failure is reset before the next transfer.
                return false;
            }
            return request.keep_reading ? request.keep_reading(head) : true;
        };
        m_last_failure = TransferFailure::None;
        auto answer = run_transfer(hop);
        if (!location)
            return answer;
        // With max_redirects at 2, two redirects are followed and a third one fails here.
        if (left == 0) {
            m_last_failure = TransferFailure::Redirect;
            return Error::format(texts::REQUEST_FAILED, fmt::format("Maximum ({}) redirects followed", request.redirects.max_redirects));
        }
        --left;
        auto next = resolve_reference(hop.url, *location);
        if (!next) {
            m_last_failure = TransferFailure::Other;
            return Error::format(texts::REQUEST_FAILED, "the redirect target cannot be parsed");
        }
        hop.url = *next;
        // As browsers do: a 303, and a 301 or 302 after a POST, go on as GET without the body.
        std::string method = hop.method;
        std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return std::toupper(c); });
        // A 302 after a POST goes on as GET without a body, while a 307 or 308 repeats the method
        // and body. HEAD stays HEAD even after a 303.
        if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
            if (method != "HEAD")
                hop.method = "GET";
            hop.body.reset();
        }
    }
}

Result<HttpResponse> HttpClient::perform(const HttpRequest& request)
{
    m_last_failure = TransferFailure::None;
    auto answer = request.public_only ? follow_publicly(request) : run_transfer(request);
    // Some early returns, such as an invalid header or method, record no cause; this gives them
    // one, so a failure never leaves None behind.
    if (!answer && m_last_failure == TransferFailure::None)
        m_last_failure = TransferFailure::Other;
    return answer;
}

Result<HttpResponse> HttpClient::run_transfer(const HttpRequest& request)
{
    if (request.stop.stop_requested()) {
        m_last_failure = TransferFailure::Cancelled;
        return Error { texts::CANCELLED };
    }
    // The URL is handed over through c_str(), which would end at a NUL byte, so libcurl would ask
    // for a shorter address than the one given.
    if (auto refused = refuse_nul_byte(request.url, "url"); !refused)
        return Error::format(texts::REQUEST_FAILED, refused.error().message);

    // Keeps the connection cache, drops every option of the previous request.
    curl_easy_reset(m_handle);
    CURL* handle = m_handle;

    HeaderSlist header_lines;
    for (const auto& [name, value] : request.headers) {
        KEMRA_TRY(check_header(name, value));
        // "Name;" is libcurl's way to send a header with an empty value.
        KEMRA_TRY(header_lines.append(value.empty() ? name + ";" : name + ": " + value));
    }
    // libcurl would wait for a "100 Continue" before sending larger bodies, and
    // would label every body as a form; "Name:" drops its own header.
    if (request.body && !has_header(request.headers, "Expect"))
        KEMRA_TRY(header_lines.append("Expect:"));
    if (request.body && !has_header(request.headers, "Content-Type"))
        KEMRA_TRY(header_lines.append("Content-Type:"));

    // Read before anything is sent, and kept until the transfer ends: libcurl
    // copies the texts, but the route may be waited for.
    std::optional<ProxyRoute> proxy_route;
    if (m_options.proxy) {
        auto route = m_options.proxy->route(request.stop);
        if (!route)
            return request.stop.stop_requested() ? Error { texts::CANCELLED }
                                                 : Error::format(texts::REQUEST_FAILED, route.error().message);
        proxy_route = route.release_value();
        KEMRA_TRY(set_proxy(handle, proxy_route));
    }
    if (!m_options.ca_file.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, m_options.ca_file.c_str());
    if (!request.verify_peer) {
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    }

    Transfer transfer { request, handle, {} };
    char error_text[CURL_ERROR_SIZE] = {};

    // Must outlive curl_easy_perform(), since the socket callback writes to it.
    PublicGate gate;
    if (request.public_only) {
        for (const auto& exception : request.public_exceptions) {
            for (auto& address : resolve_host(exception.host))
                gate.allowed.emplace_back(std::move(address), exception.port);
        }
        // A reused connection would open no socket and so skip the gate. Forbidding reuse also
        // keeps this connection from serving later requests.
        curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
        // Through a proxy the socket goes to the proxy; the names were checked
        // before (check_public_host), hop by hop.
        if (!proxy_route) {
            curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, open_public_socket);
            curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &gate);
        }
    }

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, WEB_PROTOCOLS);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, WEB_PROTOCOLS);
    // Keeps libcurl from using signals for its time-outs, which is unsafe in a program with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // "" offers every encoding this libcurl can decode (gzip, deflate, brotli, zstd).
    if (request.decode_content)
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // A proxy's answer to CONNECT has a status line and a blank line of its own; header_callback()
    // would take its 200 for the final head.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (request.redirects.max_redirects > 0) {
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.redirects.max_redirects);
    }
    if (request.connect_timeout.count() > 0)
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    if (request.total_timeout.count() > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
    if (request.low_speed) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, request.low_speed->bytes_per_second);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed->duration.count()));
    }
    const std::string& agent = request.user_agent.empty() ? m_options.user_agent : request.user_agent;
    if (!agent.empty())
        curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    // libcurl keeps the pointer and does not copy the list, so header_lines has to live until the
    // transfer ends.
    if (header_lines.get())
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_lines.get());
    KEMRA_TRY(set_method_and_body(handle, request));

    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, header_callback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_callback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting is off by default, and progress_callback() would then never run.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress_callback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

    CURLcode code = curl_easy_perform(handle);

    // The options point into this frame; none may outlive it.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);

    // The recorded causes are examined before the code, because a callback that threw, an
    // oversized body and a caller's refusal all end in the same CURLE_WRITE_ERROR.
    if (transfer.failure) {
        try {
            std::rethrow_exception(transfer.failure);
        } catch (const std::exception& error) {
            return Error::format(texts::REQUEST_FAILED, redact_text(error.what()));
        } catch (...) {
            return Error::format(texts::REQUEST_FAILED, "unknown failure in a callback");
        }
    }
    if (transfer.too_large) {
        m_last_failure = TransferFailure::TooLarge;
        return Error::format(texts::REQUEST_FAILED, fmt::format(texts::BODY_TOO_LARGE, byte_count_text(request.max_body_bytes)));
    }
    if (code == CURLE_ABORTED_BY_CALLBACK || (code == CURLE_WRITE_ERROR && transfer.stopped_by_caller)
        || (code != CURLE_OK && request.stop.stop_requested())) {
        m_last_failure = TransferFailure::Cancelled;
        return Error { texts::CANCELLED };
    }
    // A refused address alone is no failure: if libcurl then connected to another, permitted
    // address, the code is CURLE_OK and the response stands.
    if (code != CURLE_OK && !gate.refused.empty()) {
        m_last_failure = TransferFailure::NotPublic;
        return Error::format(texts::REQUEST_FAILED, fmt::format(texts::NOT_PUBLIC, gate.refused));
    }
    if (code != CURLE_OK) {
        m_last_failure = classify_failure(code, transfer.head_delivered);
        // The error buffer can stay empty for some failures, so the generic text for the code
        // stands in.
        std::string detail = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
        return Error::format(texts::REQUEST_FAILED, redact_text(trim(detail)));
    }
    // A response without a body never reached on_body(), so its head is delivered here; otherwise
    // the call does nothing.
    transfer.deliver_head();
    return std::move(transfer.response);
}

// The client ends with the call and its connections with it, so repeated requests to one server
// are better made through one HttpClient.
Result<HttpResponse> fetch(const HttpRequest& request, HttpClientOptions options)
{
    auto client = KEMRA_TRY(HttpClient::create(std::move(options)));
    return client.perform(request);
}

}
