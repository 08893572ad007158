#pragma once

#include "core/json.h"
#include "net/http_client.h"
#include "stream_probe/ffmpeg_probe.h"
#include "stream_probe/probe_records.h"
#include "core/bounded_channel.h"
#include "stream_probe/scan_clock.h"
#include "stream_probe/scan_counters.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

namespace kemra::stream_probe {

// The options as a scan uses them, clamped.
struct ScanParameters {
    std::size_t concurrency { 6 };   // 1..32
    Seconds timeout { 8.0 };         // 2..30 s
    std::size_t max_retries { 0 };   // 0..10
    bool measure_bitrate { false };
    double sample_secs { 8.0 };      // 3..15 s
};

ScanParameters scan_parameters(const ProbeOptions& options);

// What the registry keeps of a scan: cancelling is final, pausing is not.
struct ProbeScanHandle {
    std::stop_source cancel;
    std::shared_ptr<std::atomic<bool>> paused = std::make_shared<std::atomic<bool>>(false);
};

// Finished results on their way from the workers to the batch emitter:
// bounded, so a worker waits while the page's side lags.
using ResultQueue = BoundedChannel<ProbeResult>;

using EventSink = std::function<void(std::string_view event, const Json& payload)>;

// What a scan reaches outside itself.
struct ScanServices {
    EventSink emit;
    std::shared_ptr<ScanClock> clock = steady_scan_clock();
    std::optional<FfmpegRunner> ffmpeg; // none: HTTP probes only
    std::stop_token abort;              // the host quits: transfers end at once
};

inline constexpr std::chrono::milliseconds PAUSE_POLL { 100 };
inline constexpr std::chrono::milliseconds RETRY_DELAY { 400 };
inline constexpr std::size_t RESULT_QUEUE_CAPACITY = 64;
inline constexpr std::size_t BATCH_SIZE = 5;
inline constexpr std::chrono::milliseconds BATCH_AGE { 150 };

// The channels not yet taken, in input order; one worker takes at a time.
class ChannelQueue {
public:
    explicit ChannelQueue(std::vector<ProbeChannelInput> channels);
    std::optional<ProbeChannelInput> take();

private:
    std::mutex m_mutex;
    std::vector<ProbeChannelInput> m_channels;
    std::size_t m_next { 0 };
};

// Everything a worker shares with the others.
struct WorkerShared {
    ChannelQueue& channels;
    ResultQueue& results;
    ScanCounters& counters;
    std::chrono::steady_clock::time_point started;
    const ProbeScanHandle& handle;
    const ScanServices& services;
    const ScanParameters& parameters;
    std::uint64_t total;
};

// Takes channels until none is left or the scan is cancelled; reports each
// one it took.
void probe_channel_worker(WorkerShared& shared, net::HttpClient& client);

// Sends finished results in batches: 5 at once, or whatever waited once
// 150 ms passed since the last batch (checked when a result arrives); the
// rest when the queue closes.
void emit_probe_batch(ResultQueue& results, ScanClock& clock, const EventSink& emit);

// One whole scan, returning after "probe:finished" went out. `clients`: one
// per worker (concurrency of them).
void run_channel_scan(std::vector<ProbeChannelInput> channels, ScanParameters parameters,
    std::vector<net::HttpClient> clients, ProbeScanHandle handle, ScanServices services);

}
