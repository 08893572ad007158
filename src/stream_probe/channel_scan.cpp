/*
 * Probes a list of channels on several worker threads and reports the outcome as events. Workers
 * take channels from one shared queue, probe each over HTTP and the alive ones with FFmpeg as
 * well, update the shared counters, and send the result to a second queue that a single emitter
 * thread turns into batches. Progress events go out directly from the workers. run_channel_scan
 * ends in a fixed order: workers first, then the result queue and the emitter, then the summary.
 */
#include "stream_probe/channel_scan.h"

#include "core/log.h"
#include "core/redact.h"
#include "stream_probe/http_probe.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace kemra::stream_probe {

namespace {

// Waits while the scan is paused; true when it is (or became) cancelled.
bool pause_gate(const ProbeScanHandle& handle, ScanClock& clock)
{
    auto cancelled = handle.cancel.get_token();
    // The token is checked at each poll, so a cancel also ends a pause that nobody lifts.
    while (handle.paused->load() && !cancelled.stop_requested())
        clock.sleep_for(PAUSE_POLL);
    return cancelled.stop_requested();
}

std::uint64_t elapsed_ms_since(ScanClock& clock, std::chrono::steady_clock::time_point started)
{
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started).count();
    // A negative difference would turn into a huge unsigned number, so it counts as 0.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(elapsed, 0));
}

ProbeResult result_of(const ProbeChannelInput& channel, const HttpProbeOutcome& http)
{
    ProbeResult result;
    result.stream_id = channel.stream_id;
    result.source_id = channel.source_id;
    result.name = channel.name;
    result.url = channel.url;
    result.category_id = channel.category_id;
    result.category_name = channel.category_name;
    copy_http_outcome(http, result);
    return result;
}

void run_ffmpeg_probes(const WorkerShared& shared, const ProbeChannelInput& channel, ProbeResult& result)
{
    const auto& parameters = shared.parameters;
    const auto& ffmpeg = *shared.services.ffmpeg;
    bool measure = parameters.measure_bitrate;
    // Measuring needs the whole sample time plus 2 seconds to spare: a 10 s timeout with a 15 s
    // sample becomes 17 s, with a 5 s sample it stays 10 s.
    Seconds video_timeout = measure ? std::max(parameters.timeout, Seconds(parameters.sample_secs + 2.0)) : parameters.timeout;
    double sample = measure ? parameters.sample_secs : 1.0;
    auto video = ffmpeg_probe_video(ffmpeg, channel.url, channel.user_agent, video_timeout, sample);
    copy_video_outcome(video, measure, result);
    // The status is read again because the video outcome copied just above can change it.
    if (measure && result.status == status::ALIVE)
        result.audio_bitrate_kbps = ffmpeg_probe_audio(ffmpeg, channel.url, channel.user_agent, video_timeout, parameters.sample_secs);
    if (result.quality_label)
        shared.counters.count_quality(*result.quality_label);
}

ProbeProgress progress_after(const WorkerShared& shared, std::string name)
{
    auto& counters = shared.counters;
    ProbeProgress progress;
    // fetch_add answers the value before the addition, so each worker gets its own number even
    // when several finish together. The status counters are read separately below and may already
    // include channels of other workers.
    progress.current = counters.processed.fetch_add(1) + 1;
    progress.total = shared.total;
    progress.elapsed_ms = elapsed_ms_since(*shared.services.clock, shared.started);
    double rate = progress.elapsed_ms > 0
        ? static_cast<double>(progress.current) / (static_cast<double>(progress.elapsed_ms) / 1000.0)
        : 0.0;
    // With no usable rate the remaining time is left unset. Otherwise, 20 of 100 channels in 4000
    // ms is 5 per second, so the 80 left give 16 seconds.
    if (rate > 0.1) {
        double left = static_cast<double>(shared.total > progress.current ? shared.total - progress.current : 0);
        double eta = std::ceil(left / rate);
        // Converting a double beyond the integer's range is undefined, so such a value is capped
        // first.
        progress.eta_secs = eta >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())
            ? std::numeric_limits<std::uint64_t>::max()
            : static_cast<std::uint64_t>(eta);
    }
    progress.channels_per_sec = std::round(rate * 10.0) / 10.0;
    progress.alive = counters.alive;
    progress.dead = counters.dead;
    progress.geoblocked = counters.geoblocked;
    progress.drm = counters.drm;
    progress.placeholder = counters.placeholder;
    progress.active_stream_name = std::move(name);
    return progress;
}

}

// Brings the options into the ranges the scan works with: concurrency 0 becomes 1 and 100 becomes
// 32, a 1 s timeout becomes 2 s, and 50 retries become 10.
ScanParameters scan_parameters(const ProbeOptions& options)
{
    ScanParameters parameters;
    parameters.concurrency = static_cast<std::size_t>(std::clamp<std::uint64_t>(options.concurrency, 1, 32));
    parameters.timeout = Seconds(std::clamp(options.timeout_secs, 2.0, 30.0));
    parameters.max_retries = static_cast<std::size_t>(std::min<std::uint64_t>(options.max_retries, 10));
    parameters.measure_bitrate = options.measure_bitrate;
    parameters.sample_secs = std::clamp(options.bitrate_sample_secs, 3.0, 15.0);
    return parameters;
}

ChannelQueue::ChannelQueue(std::vector<ProbeChannelInput> channels)
    : m_channels(std::move(channels))
{
}

std::optional<ProbeChannelInput> ChannelQueue::take()
{
    std::lock_guard lock(m_mutex);
    if (m_next >= m_channels.size())
        return std::nullopt;
    // The index moves on under the lock, so a channel is handed out once and its emptied slot is
    // not visited again.
    return std::move(m_channels[m_next++]);
}

void probe_channel_worker(WorkerShared& shared, net::HttpClient& client)
{
    auto& clock = *shared.services.clock;
    auto cancelled = shared.handle.cancel.get_token();
    const auto& parameters = shared.parameters;
    while (true) {
        // Waiting before the take keeps a paused worker from holding a channel that it has not
        // started.
        if (pause_gate(shared.handle, clock))
            return;
        auto channel = shared.channels.take();
        if (!channel)
            return;
        // Taken but not yet probed: a cancel here drops it unreported.
        if (pause_gate(shared.handle, clock))
            return;

        auto probe = [&] {
            return http_probe_stream(client, channel->url, channel->user_agent, parameters.timeout, shared.services.abort);
        };
        auto http = probe();
        // Only a dead answer is tried again; max_retries of 2 allows three requests in all. When a
        // cancel breaks the loop, the last answer stands and is still counted and reported.
        for (std::size_t retries = 0; http.status == status::DEAD && retries < parameters.max_retries; ++retries) {
            if (cancelled.stop_requested())
                break;
            clock.sleep_for(RETRY_DELAY);
            if (pause_gate(shared.handle, clock))
                break;
            http = probe();
        }

        auto result = result_of(*channel, http);
        if (result.status == status::ALIVE) {
            // A cancel only ends the wait: a channel in hand is probed whole.
            pause_gate(shared.handle, clock);
            if (shared.services.ffmpeg)
                run_ffmpeg_probes(shared, *channel, result);
        }
        // Counted once FFmpeg has had its say: it may find no media in an alive answer.
        shared.counters.count_status(result.status, result.latency_ms);

        // Built after count_status, so the totals in this event include the channel it names.
        auto progress = progress_after(shared, channel->name);
        (void)shared.results.send(std::move(result));
        shared.services.emit("probe:progress", to_json(progress));
        if (cancelled.stop_requested())
            return;
    }
}

void emit_probe_batch(ResultQueue& results, ScanClock& clock, const EventSink& emit)
{
    std::vector<ProbeResult> buffer;
    buffer.reserve(8);
    // The first batch's age runs from the emitter's start, not from the first result.
    auto last = clock.now();
    auto send = [&] {
        Json batch = Json::array();
        for (const auto& result : buffer)
            batch.push_back(to_json(result));
        emit("probe:batch", batch);
        buffer.clear();
    };
    // Ends when receive has nothing more to give, after close_sender. The age is tested only when
    // a result arrives, so what is buffered waits for the next result or the end.
    while (auto result = results.receive()) {
        buffer.push_back(std::move(*result));
        auto now = clock.now();
        if (buffer.size() >= BATCH_SIZE || now - last >= BATCH_AGE) {
            send();
            last = now;
        }
    }
    if (!buffer.empty())
        send();
}

void run_channel_scan(std::vector<ProbeChannelInput> channels, ScanParameters parameters,
    std::vector<net::HttpClient> clients, ProbeScanHandle handle, ScanServices services)
{
    auto& clock = *services.clock;
    auto started = clock.now();
    ScanCounters counters;
    // Read before the list is moved into the queue below.
    std::uint64_t total = channels.size();

    ResultQueue results(RESULT_QUEUE_CAPACITY);
    std::jthread emitter([&] { emit_probe_batch(results, clock, services.emit); });

    ChannelQueue queue(std::move(channels));
    // Holds the scan's state for the workers, which reach it by reference; they are joined before
    // these locals go away.
    WorkerShared shared { queue, results, counters, started, handle, services, parameters, total };
    {
        std::vector<std::jthread> workers;
        // Each worker has a client to itself, so there are never more workers than clients.
        auto count = std::min(parameters.concurrency, clients.size());
        workers.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            workers.emplace_back([&shared, &client = clients[i]] {
                // An exception leaving a thread's function would terminate the whole program.
                try {
                    probe_channel_worker(shared, client);
                } catch (const std::exception& error) {
                    // The other workers go on; the channel in hand stays unreported.
                    log::logger("kemra::stream_probe")->warn("[StreamProbe] A scan worker failed: {}", redact_text(error.what()));
                }
            });
        // Leaving the block waits for each worker in start order.
    }
    // Closed only once no worker can send any more. Without it the emitter would go on waiting in
    // receive and the join below would not return.
    results.close_sender();
    emitter.join();

    // The workers have ended, so the counters are final here.
    auto summary = summarize(counters, total, elapsed_ms_since(clock, started));
    log::logger("kemra::stream_probe")
        ->info("[StreamProbe] Scan finished in {}ms: {} alive, {} dead, {} geoblocked, {} drm, score: {}",
            summary.elapsed_ms, summary.alive, summary.dead, summary.geoblocked, summary.drm,
            shortest_decimal(summary.health_score));
    // Sent after the emitter has ended, so the last batch comes before this event.
    services.emit("probe:finished", to_json(summary));
}

}
