/*
 * Runs one HTTP transfer on a pump thread and hands its body to a blocking reader through a
 * bounded channel. The head travels apart from the body, in a mutex-guarded slot that the first
 * writer fills and wait_head() waits on. The outcome goes into atomic cells, written before the
 * pump closes the channel, so a reader that has drained the body finds them settled. Shutting down
 * closes the receiving end, asks the thread to stop and then joins it.
 */
#include "epg_streaming/download_stream.h"

#include "core/log.h"
#include "core/redact.h"

#include <charconv>
#include <cstring>

namespace kemra::epg_streaming {

namespace {

constexpr std::size_t CHUNK_BYTES = 256 * 1024;

std::optional<std::uint64_t> parse_length(const net::HeaderList& headers)
{
    auto value = net::find_header(headers, "Content-Length");
    if (!value)
        return std::nullopt;
    std::uint64_t length = 0;
    // The whole value must be digits: "1024" gives 1024, while "1024, 1024", a leading space or an
    // overflowing number gives no length instead of a partial one.
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (error != std::errc() || end != value->data() + value->size())
        return std::nullopt;
    return length;
}

}

bool is_short_body_error(const std::string& message)
{
    // Both fragments are needed: a chunked body cut off makes libcurl say "transfer closed with
    // outstanding read data remaining", which holds only the first and stays a network error.
    return message.find("transfer closed with") != std::string::npos
        && message.find("bytes remaining to read") != std::string::npos;
}

GuideDownload::GuideDownload() = default;

std::unique_ptr<GuideDownload> GuideDownload::start(net::HttpClient client, GuideRequest request)
{
    std::unique_ptr<GuideDownload> download(new GuideDownload());
    auto* self = download.get();
    // The thread keeps a bare pointer to the object, which stays valid because the object lives on
    // the heap and its destructor joins the thread.
    self->m_thread = std::jthread([self, client = std::move(client), request = std::move(request)](
                                      std::stop_token stop) mutable { self->pump(std::move(client), std::move(request), stop); });
    return download;
}

GuideDownload::~GuideDownload()
{
    stop_reading();
    wait_finished();
}

void GuideDownload::set_head(Result<ResponseHead> head)
{
    std::lock_guard lock(m_head_mutex);
    // The first head wins, so the call after the transfer changes nothing once on_head has
    // delivered one.
    if (m_head)
        return;
    m_head.emplace(std::move(head));
    m_head_ready.notify_all();
}

Result<ResponseHead> GuideDownload::wait_head()
{
    std::unique_lock lock(m_head_mutex);
    m_head_ready.wait(lock, [&] { return m_head.has_value(); });
    return *m_head;
}

void GuideDownload::stop_reading()
{
    // Closing the receiver comes before the join, since a pump waiting on a full queue would
    // otherwise have nobody left to make room.
    m_chunks.close_receiver();
    m_thread.request_stop();
}

void GuideDownload::wait_finished()
{
    if (m_thread.joinable())
        m_thread.join();
}

void GuideDownload::pump(net::HttpClient client, GuideRequest request, std::stop_token stop)
{
    net::HttpRequest http;
    http.url = request.url;
    http.user_agent = request.user_agent;
    http.connect_timeout = request.connect_timeout;
    http.total_timeout = request.total_timeout;
    http.max_body_bytes = request.max_body_bytes;
    http.decode_content = false; // gzip is told by the body's first bytes, not by headers
    http.stop = stop;
    http.on_head = [&](const net::HttpResponse& response) {
        set_head(ResponseHead { response.status, response.status_text, response.headers, parse_length(response.headers) });
    };
    bool reader_gone = false;
    // libcurl hands over 16 KiB pieces; passing them on in larger chunks keeps
    // the hand-over between the threads off the hot path.
    std::string pending;
    pending.reserve(CHUNK_BYTES);
    auto send_pending = [&] {
        if (pending.empty())
            return true;
        std::string chunk;
        chunk.reserve(CHUNK_BYTES);
        // The swap hands over the filled buffer and leaves pending empty with its space already
        // reserved; sixteen full 16 KiB pieces make one chunk.
        chunk.swap(pending);
        if (!m_chunks.send(std::move(chunk))) {
            reader_gone = true;
            return false;
        }
        return true;
    };
    http.on_body = [&](std::string_view chunk) {
        if (chunk.empty())
            return true;
        m_cells->bytes_received.fetch_add(chunk.size());
        pending.append(chunk);
        if (pending.size() < CHUNK_BYTES)
            return true;
        return send_pending();
    };

    auto outcome = client.perform(http);
    // What arrived before the end (or the failure) still reaches the reader.
    if (!reader_gone)
        send_pending();
    if (outcome) {
        set_head(ResponseHead { outcome.value().status, outcome.value().status_text, outcome.value().headers,
            parse_length(outcome.value().headers) });
        // Stored before the flag, so whoever sees download_complete set also finds the time.
        m_cells->download_time_ms = ms_since(m_started);
        m_cells->download_complete = true;
    } else {
        bool had_head = false;
        {
            // Looked up before set_head() below fills the slot, after which it would be true for
            // every failure. Without a head, the error reaches the caller through wait_head() and
            // the cells stay unmarked.
            std::lock_guard lock(m_head_mutex);
            had_head = m_head.has_value();
        }
        set_head(outcome.error());
        if (had_head && !reader_gone && !stop.stop_requested()) {
            if (client.last_failure() == net::TransferFailure::TooLarge) {
                log::logger("kemra::epg_streaming")->warn("Download error: {}", redact_text(outcome.error().message));
                m_cells->exceeded_limit = request.max_body_bytes;
            } else if (is_short_body_error(outcome.error().message)) {
                // The connection closed cleanly before Content-Length was reached:
                // the body ended, short, which the importer's check reports.
                m_cells->download_time_ms = ms_since(m_started);
                m_cells->download_complete = true;
            } else {
                log::logger("kemra::epg_streaming")->warn("Download error: {}", redact_text(outcome.error().message));
                m_cells->network_error = true;
            }
        }
    }
    m_chunks.close_sender();
}

Result<std::size_t> GuideDownload::Reader::read(std::span<char> buffer)
{
    while (m_position >= m_current.size()) {
        if (m_finished)
            return std::size_t { 0 };
        auto next = m_chunks.receive();
        if (!next) {
            m_finished = true;
            return std::size_t { 0 };
        }
        m_current = std::move(*next);
        m_position = 0;
    }
    // One read never spans two chunks: a full 262144-byte chunk read into a 100000-byte buffer
    // gives 100000, 100000 and 62144, so a short count does not mean the end.
    std::size_t count = std::min(buffer.size(), m_current.size() - m_position);
    std::memcpy(buffer.data(), m_current.data() + m_position, count);
    m_position += count;
    return count;
}

}
