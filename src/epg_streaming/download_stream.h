#pragma once

#include "core/result.h"
#include "core/bounded_channel.h"
#include "epg_streaming/byte_source.h"
#include "epg_streaming/progress.h"
#include "net/http_client.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace kemra::epg_streaming {

inline constexpr std::size_t DOWNLOAD_QUEUE_CHUNKS = 16;
// Far beyond any real guide (it streams, so memory is not what this guards):
// an answer that never ends is given up here.
inline constexpr std::size_t GUIDE_MAX_BODY_BYTES = std::size_t(4) << 30;

// How the body went, written by the pump and read by the importer.
struct DownloadCells {
    std::atomic<std::uint64_t> bytes_received { 0 };
    std::atomic<bool> network_error { false };
    // The limit the body went past; 0 while it has not.
    std::atomic<std::uint64_t> exceeded_limit { 0 };
    std::atomic<bool> download_complete { false };
    std::atomic<std::uint64_t> download_time_ms { 0 };
};

struct ResponseHead {
    long status = 0;
    std::string status_text;
    net::HeaderList headers;
    std::optional<std::uint64_t> content_length;
};

struct GuideRequest {
    std::string url;
    std::string user_agent;
    std::chrono::milliseconds connect_timeout { 12'000 };
    std::chrono::milliseconds total_timeout { 300'000 };
    std::size_t max_body_bytes { GUIDE_MAX_BODY_BYTES };
};

// One guide download: the transfer runs on a pump thread of its own from the
// start, moving body chunks into a queue of 16 that the blocking reader drains;
// a slow reader stalls the transfer and a slow network stalls the reader.
class GuideDownload {
public:
    // Starts the transfer; the head (or the failure) comes through wait_head().
    static std::unique_ptr<GuideDownload> start(net::HttpClient client, GuideRequest request);
    ~GuideDownload();

    GuideDownload(const GuideDownload&) = delete;
    GuideDownload& operator=(const GuideDownload&) = delete;

    // The final response's head, or the transfer's error when no response came.
    Result<ResponseHead> wait_head();

    // The body as a byte source: ends when the body ends, fails or is cut.
    ByteSource& reader() { return m_reader; }
    const DownloadCells& cells() const { return *m_cells; }

    // The reader is done: a running transfer stops at its next chunk (or within
    // a second while the network is silent) and the pump ends.
    void stop_reading();
    // Waits for the pump; the cells are final afterwards.
    void wait_finished();

private:
    class Reader final : public ByteSource {
    public:
        explicit Reader(BoundedChannel<std::string>& chunks)
            : m_chunks(chunks)
        {
        }
        Result<std::size_t> read(std::span<char> buffer) override;

    private:
        BoundedChannel<std::string>& m_chunks;
        std::string m_current;
        std::size_t m_position = 0;
        bool m_finished = false;
    };

    GuideDownload();
    void pump(net::HttpClient client, GuideRequest request, std::stop_token stop);
    void set_head(Result<ResponseHead> head);

    std::shared_ptr<DownloadCells> m_cells = std::make_shared<DownloadCells>();
    BoundedChannel<std::string> m_chunks { DOWNLOAD_QUEUE_CHUNKS };
    Reader m_reader { m_chunks };
    Clock::time_point m_started = Clock::now();

    std::mutex m_head_mutex;
    std::condition_variable m_head_ready;
    std::optional<Result<ResponseHead>> m_head;

    std::jthread m_thread;
};

// Whether libcurl's error says the connection closed before the announced
// Content-Length arrived: the body ended, but short.
bool is_short_body_error(const std::string& message);

}
