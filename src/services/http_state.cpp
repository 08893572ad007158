/*
 * Runs HTTP transfers on one thread each and sends their results back to the page. `start` enters
 * a transfer in the active map; its thread borrows a client, performs the request, answers,
 * returns the client and moves its own entry to the ended list. The next `start`, or the
 * destructor, joins what is on that list. One mutex guards the two lists and the idle clients, and
 * it is not held while a request is performed.
 */
#include "services/http_state.h"

#include "core/base64.h"
#include "net/http_client.h"
#include "shell/app_handle.h"

#include <chrono>

namespace kemra::services {

namespace {

// Streamed bytes go to the page in pieces of at least this size, or at least
// this often, so a fast download does not cost one page call per network read.
constexpr std::size_t STREAM_BATCH_BYTES = 64 * 1024;
// Checked when a chunk arrives, not by a timer, so bytes held back during a pause wait for the
// next chunk or the end of the transfer.
constexpr std::chrono::milliseconds STREAM_BATCH_INTERVAL { 100 };
// Idle clients kept for their open connections (a provider's next request
// skips the TCP and TLS set-up).
constexpr std::size_t MAX_IDLE_CLIENTS = 8;

// Decodes each sequence to its code point, so that wrong values are caught as well as wrong bit
// patterns. For e2 82 ac the lead byte gives length 3 and code 0x2, the next byte makes it 0x82
// and the last 0x20ac, which is at least 0x800 and passes. Empty text is valid.
bool is_valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        std::uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            length = 2;
            code = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            code = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid; the check also keeps the loop
        // below inside the text.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        static constexpr std::uint32_t MINIMUM[] = { 0, 0, 0x80, 0x800, 0x10000 };
        // `MINIMUM` is indexed by sequence length, so its first two entries are fillers. The bytes
        // c0 80 decode to 0, below the 0x80 a two-byte form must reach, and are refused.
        if (code < MINIMUM[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

// A list of pairs rather than an object, because a header such as Set-Cookie may occur more than
// once and an object would keep one value per name.
Json header_list(const net::HeaderList& headers)
{
    Json list = Json::array();
    for (const auto& [name, value] : headers)
        list.push_back(Json::array({ name, value }));
    return list;
}

}

Json response_json(const net::HttpResponse& response, bool with_body)
{
    Json answer = {
        { "status", response.status },
        { "statusText", response.status_text },
        { "url", response.url },
        { "headers", header_list(response.headers) },
    };
    // Without the body neither key is present, which differs from an empty body: that one is sent
    // as an empty `body` text.
    if (with_body) {
        if (is_valid_utf8(response.body))
            answer["body"] = response.body;
        else
            answer["bodyBase64"] = base64_encode(response.body);
    }
    return answer;
}

HttpState::~HttpState()
{
    std::map<std::string, std::shared_ptr<Transfer>> active;
    std::vector<std::shared_ptr<Transfer>> ended;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [rid, transfer] : m_active)
            transfer->thread.request_stop();
        // With the map emptied, a thread that ends now finds no entry and leaves both lists alone.
        // Its `Transfer` is kept by the local until it is joined.
        active.swap(m_active);
        ended.swap(m_ended);
    }
    // The locals join each thread as they go, outside the lock the threads take
    // when they end; a stopped transfer ends at its next progress check.
}

void HttpState::start(std::string command, std::string rid, net::HttpRequest request,
    std::optional<shell::PageChannel> channel, shell::Responder respond)
{
    std::lock_guard lock(m_mutex);
    // Runs before the id check, with the lock held as `reap` needs.
    reap();
    if (m_active.contains(rid)) {
        respond(Error::format(net::texts::REQUEST_FAILED, fmt::format("request id `{}` is already in use", rid)));
        return;
    }
    auto transfer = std::make_shared<Transfer>();
    // The lock stays held until the thread handle is stored. The new thread needs the same lock to
    // take a client, so it cannot get as far as moving its entry while `transfer->thread` is still
    // being assigned.
    m_active.emplace(rid, transfer);
    transfer->thread = std::jthread([this, command = std::move(command), rid, request = std::move(request),
                                        channel = std::move(channel), respond = std::move(respond)](std::stop_token stop) mutable {
        // This token is what links `cancel` and the destructor to the running request: both call
        // `request_stop` on the thread.
        request.stop = stop;
        shell::run_guarded(command, respond, [&] {
            auto client = take_client();
            if (client) {
                run(client.value(), std::move(request), std::move(channel), respond);
                give_back(client.release_value());
            } else {
                respond(client.release_error());
            }
        });
        std::lock_guard lock(m_mutex);
        if (auto found = m_active.find(rid); found != m_active.end()) {
            found->second->ended = true;
            // The ended list takes a reference before the map drops its own. Otherwise the thread
            // could destroy its own `jthread`, which would have to join itself.
            m_ended.push_back(found->second);
            m_active.erase(found);
        }
    });
}

Result<net::HttpClient> HttpState::take_client()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle_clients.empty()) {
            auto client = std::move(m_idle_clients.back());
            m_idle_clients.pop_back();
            return client;
        }
    }
    // Creating a client happens outside the lock, so other transfers can start and end meanwhile.
    return net::HttpClient::create({ .user_agent = fmt::format("Kemra/{}", shell::APP_VERSION), .proxy = m_proxy });
}

void HttpState::give_back(net::HttpClient client)
{
    std::lock_guard lock(m_mutex);
    // With eight clients already idle, this one is destroyed on return and its connections go with
    // it.
    if (m_idle_clients.size() < MAX_IDLE_CLIENTS)
        m_idle_clients.push_back(std::move(client));
}

void HttpState::run(net::HttpClient& client, net::HttpRequest request, std::optional<shell::PageChannel> channel,
    const shell::Responder& respond)
{
    if (!channel) {
        auto response = client.perform(request);
        if (!response)
            respond(response.release_error());
        else
            respond(response_json(response.value(), true));
        return;
    }

    bool head_sent = false;
    std::string pending;
    auto last_flush = std::chrono::steady_clock::now();
    // Restarts the interval even when nothing was pending. Three quick chunks of 30 KiB go out as
    // one piece of 90 KiB, since 30 and 60 stay below the 64 KiB limit.
    auto flush = [&] {
        if (!pending.empty())
            channel->send_bytes(pending);
        pending.clear();
        last_flush = std::chrono::steady_clock::now();
    };
    request.on_head = [&](const net::HttpResponse& head) {
        head_sent = true;
        respond(response_json(head, false));
    };
    request.on_body = [&](std::string_view chunk) {
        pending.append(chunk);
        if (pending.size() >= STREAM_BATCH_BYTES || std::chrono::steady_clock::now() - last_flush >= STREAM_BATCH_INTERVAL)
            flush();
        return true;
    };
    auto response = client.perform(request);
    // Once the head was sent, `respond` is used up, and a later failure can reach the page only
    // through the channel.
    if (!head_sent) {
        // Nothing reached the page yet: the fetch itself fails.
        respond(response ? Result<Json>(response_json(response.value(), false)) : Result<Json>(response.error()));
        if (!response)
            return;
    }
    // The remaining bytes must go before the closing message, also after an error, so that the
    // page has the part that did arrive.
    flush();
    if (response)
        channel->send(Json { { "end", true } });
    else
        channel->send(Json { { "error", response.error().message } });
}

void HttpState::cancel(const std::string& rid)
{
    std::lock_guard lock(m_mutex);
    if (auto found = m_active.find(rid); found != m_active.end())
        found->second->thread.request_stop();
}

std::size_t HttpState::active_count() const
{
    std::lock_guard lock(m_mutex);
    return m_active.size();
}

// The caller holds `m_mutex`. Joining under it cannot deadlock: a thread enters the ended list
// while holding the lock and does not take it again afterwards.
void HttpState::reap()
{
    // An ended transfer's thread has left run(); joining it is quick.
    m_ended.clear();
}

}
