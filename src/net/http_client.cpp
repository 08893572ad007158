#include "net/http_client.h"

#include "core/byte_count.h"
#include "core/nul_byte.h"
#include "core/redact.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <mutex>
#include <utility>

namespace kemra::net {

namespace {

constexpr const char* WEB_PROTOCOLS = "http,https";

// Owner of the header list handed to libcurl.
class HeaderSlist {
public:
    HeaderSlist() = default;
    HeaderSlist(const HeaderSlist&) = delete;
    HeaderSlist& operator=(const HeaderSlist&) = delete;
    ~HeaderSlist() { curl_slist_free_all(m_list); }

    Result<void> append(const std::string& line)
    {
        auto* grown = curl_slist_append(m_list, line.c_str());
        if (!grown)
            return Error::format(texts::REQUEST_FAILED, "out of memory");
        m_list = grown;
        return {};
    }
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list { nullptr };
};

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
    bool head_delivered { false };
    bool stopped_by_caller { false };
    std::size_t body_bytes { 0 };
    bool too_large { false };
    std::exception_ptr failure;

    void on_status_line(std::string_view line)
    {
        // "HTTP/1.1 200 OK" or "HTTP/2 200": a new response head begins (after a
        // redirect or an interim 1xx answer).
        response.headers.clear();
        response.status_text.clear();
        auto first_space = line.find(' ');
        if (first_space == std::string_view::npos)
            return;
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
        if (line.empty()) {
            if (request.keep_reading && head_is_final()) {
                deliver_head();
                if (!request.keep_reading(response)) {
                    stopped_by_caller = true;
                    return false;
                }
            }
            return true;
        }
        if ((raw.front() == ' ' || raw.front() == '\t') && !response.headers.empty()) {
            // An obsolete folded continuation of the previous header.
            response.headers.back().second += ' ';
            response.headers.back().second += line;
            return true;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return true;
        response.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
        return true;
    }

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
        deliver_head();
        // Checked before the chunk is kept or passed on: what the caller sees
        // never exceeds the limit.
        if (chunk.size() > request.max_body_bytes - body_bytes) {
            too_large = true;
            return false;
        }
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

    if (method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && !request.body) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else {
        if (method != "POST")
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (request.body) {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
            curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.body->data());
        } else if (method == "POST") {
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
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, route->credentials->user.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, route->credentials->password.c_str());
    }
    return {};
}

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

HttpClient::HttpClient(HttpClient&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr))
    , m_options(std::move(other.m_options))
    , m_last_failure(other.m_last_failure)
{
}

HttpClient& HttpClient::operator=(HttpClient&& other) noexcept
{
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

Result<HttpResponse> HttpClient::perform(const HttpRequest& request)
{
    m_last_failure = TransferFailure::None;
    auto answer = run_transfer(request);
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

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, WEB_PROTOCOLS);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, WEB_PROTOCOLS);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // "" offers every encoding this libcurl can decode (gzip, deflate, brotli, zstd).
    if (request.decode_content)
        curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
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
    if (header_lines.get())
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_lines.get());
    KEMRA_TRY(set_method_and_body(handle, request));

    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, header_callback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_callback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress_callback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

    CURLcode code = curl_easy_perform(handle);

    // The options point into this frame; none may outlive it.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);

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
    if (code != CURLE_OK) {
        m_last_failure = classify_failure(code, transfer.head_delivered);
        std::string detail = error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(code));
        return Error::format(texts::REQUEST_FAILED, redact_text(trim(detail)));
    }
    transfer.deliver_head();
    return std::move(transfer.response);
}

Result<HttpResponse> fetch(const HttpRequest& request, HttpClientOptions options)
{
    auto client = KEMRA_TRY(HttpClient::create(std::move(options)));
    return client.perform(request);
}

}
