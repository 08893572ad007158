/*
 * Answers the shell's probe commands and owns the handover from a command to a running scan.
 * Starting checks the arguments, builds one HTTP client per worker, replaces the scan registered
 * in StreamProbeState and passes a self-contained job to that state to run. Pausing, resuming and
 * cancelling reach the scan through the handle registered there, and a single probe runs inside
 * its own command. The order in starting matters: what can fail comes first, then the earlier scan
 * is stopped, then the new one is registered and launched.
 */
#include "stream_probe/commands.h"

#include "core/log.h"
#include "proxy/process_proxy.h"
#include "stream_probe/channel_scan.h"
#include "stream_probe/ffmpeg_status.h"
#include "stream_probe/probe_single.h"
#include "stream_probe/stream_probe_state.h"
#include "tools/tool_finders.h"

#include <fmt/format.h>

namespace kemra::stream_probe {

namespace {

namespace texts {
inline constexpr const char* NO_CHANNELS = "No channels provided to probe";
inline constexpr const char* CLIENT_FAILED = "Failed to create HTTP client: {}";
inline constexpr const char* NO_SCAN_TO_PAUSE = "No active scan to pause";
inline constexpr const char* NO_SCAN_TO_RESUME = "No active scan to resume";
inline constexpr const char* PROBE_STARTED = "Probe started";
}

std::shared_ptr<spdlog::logger> logger()
{
    return log::logger("kemra::stream_probe");
}

// The search runs anew on each call, and a missing binary gives none instead of an error, so a
// scan can go on with HTTP probes. The kind starts as Single; a scan has to change it.
std::optional<FfmpegRunner> locate_ffmpeg(shell::AppHandle& app, const StreamProbeState& state)
{
    auto binary = tools::find_ffmpeg_binary();
    if (!binary)
        return std::nullopt;
    return FfmpegRunner { *binary, proxy::stream_environment(app), state.processes(), ProbeKind::Single,
        app.state<proxy::StreamRelay>() };
}

Result<Json> check_probe_ffmpeg_status(shell::CommandContext& ctx)
{
    return to_json(check_ffmpeg_status(tools::find_ffmpeg_binary(), proxy::stream_environment(ctx.app())));
}

Result<Json> start_channel_probe(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<StreamProbeState>("state"));
    auto channels = KEMRA_TRY(ctx.args().required<std::vector<ProbeChannelInput>>("channels"));
    auto options = KEMRA_TRY(ctx.args().required<ProbeOptions>("options"));
    // Refused before any state is touched, so an empty list does not cancel a scan that is already
    // running.
    if (channels.empty())
        return Error { texts::NO_CHANNELS };

    auto parameters = scan_parameters(options);
    auto ffmpeg = locate_ffmpeg(ctx.app(), *state);
    // Every client before anything is registered: a start that fails here
    // leaves the registry as it was.
    std::vector<net::HttpClient> clients;
    // The count is the clamped one and has to match the workers: run_channel_scan expects one
    // client for each, so concurrency 6 makes 6.
    clients.reserve(parameters.concurrency);
    for (std::size_t i = 0; i < parameters.concurrency; ++i) {
        auto client = net::HttpClient::create();
        if (!client)
            return Error::format(fmt::runtime(texts::CLIENT_FAILED), client.error().message);
        clients.push_back(client.release_value());
    }

    // Taken out before the new handle goes in; the other way round, this would fetch and cancel
    // the scan being started. The stop is only requested here, so the earlier scan may still be
    // winding down while the new one begins.
    if (auto earlier = state->take_active_scan())
        earlier->cancel.request_stop();
    state->processes()->set_scan_limit(parameters.concurrency);
    if (ffmpeg)
        ffmpeg->kind = ProbeKind::Scan;
    // Copies of the handle share one stop state and one pause flag. The copy in the registry
    // therefore steers the copy that travels with the job.
    ProbeScanHandle handle;
    state->register_active_scan(handle);

    // Logged before the channels and the runner are moved into the job, after which neither could
    // be read here.
    logger()->info("[StreamProbe] Starting probe for {} channels with concurrency={}, timeout={:.1f}s, max_retries={}, ffmpeg={}",
        channels.size(), parameters.concurrency, options.timeout_secs, parameters.max_retries,
        ffmpeg ? ffmpeg->binary.string() : std::string("not found"));

    ScanServices services;
    // The app handle is captured by reference and must outlive the scan; the command context is
    // not captured. An event that fails to go out is ignored and does not end the scan.
    services.emit = [&app = ctx.app()](std::string_view event, const Json& payload) { (void)app.emit(event, payload); };
    services.ffmpeg = std::move(ffmpeg);
    services.abort = state->abort_token();
    // std::function copies what it holds; the clients cannot be copied.
    struct ScanJob {
        std::vector<ProbeChannelInput> channels;
        ScanParameters parameters;
        std::vector<net::HttpClient> clients;
        ProbeScanHandle handle;
        ScanServices services;
    };
    auto job = std::make_shared<ScanJob>(
        ScanJob { std::move(channels), parameters, std::move(clients), handle, std::move(services) });
    state->start_scan([job] {
        // Moves the job's contents out, so the closure is good for a single run, even though it
        // can be copied.
        run_channel_scan(std::move(job->channels), job->parameters, std::move(job->clients), job->handle, std::move(job->services));
    });
    // Says no more than that the scan was handed over; results follow as events.
    return Json(texts::PROBE_STARTED);
}

// Serves both pause and resume. Unlike cancelling, it answers with an error when there is no
// active scan to act on.
Result<Json> set_paused(shell::CommandContext& ctx, bool paused)
{
    auto state = KEMRA_TRY(ctx.state<StreamProbeState>("state"));
    if (!state->set_active_scan_paused(paused))
        return Error { paused ? texts::NO_SCAN_TO_PAUSE : texts::NO_SCAN_TO_RESUME };
    logger()->info(paused ? "[StreamProbe] Scan paused" : "[StreamProbe] Scan resumed");
    return Json(nullptr);
}

Result<Json> cancel_channel_probe(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<StreamProbeState>("state"));
    // Having nothing to cancel counts as success: the reply is null either way, so cancelling
    // twice does no harm.
    if (auto active = state->take_active_scan()) {
        active->cancel.request_stop();
        logger()->info("[StreamProbe] Scan cancelled");
    }
    return Json(nullptr);
}

Result<Json> probe_single_stream_command(shell::CommandContext& ctx)
{
    auto state = KEMRA_TRY(ctx.state<StreamProbeState>("state"));
    SingleProbeRequest request;
    request.url = KEMRA_TRY(ctx.args().required<std::string>("url"));
    request.user_agent = KEMRA_TRY(ctx.args().optional<std::string>("userAgent"));
    request.timeout_secs = KEMRA_TRY(ctx.args().optional<double>("timeoutSecs"));
    request.measure_bitrate = KEMRA_TRY(ctx.args().optional<bool>("measureBitrate"));
    auto& app = ctx.app();
    // FFmpeg is looked for only if the probe calls the function it is given. That function refers
    // to locals of this command, so it must not be kept after the probe returns.
    auto result = KEMRA_TRY(probe_single_stream(request, [&] { return locate_ffmpeg(app, *state); }, state->abort_token()));
    return to_json(result);
}

}

std::vector<shell::CommandBinding> commands()
{
    return {
        { "check_probe_ffmpeg_status", check_probe_ffmpeg_status },
        { "start_channel_probe", start_channel_probe },
        { "pause_channel_probe", [](shell::CommandContext& ctx) { return set_paused(ctx, true); } },
        { "resume_channel_probe", [](shell::CommandContext& ctx) { return set_paused(ctx, false); } },
        { "cancel_channel_probe", cancel_channel_probe },
        { "probe_single_stream", probe_single_stream_command },
    };
}

void stop(shell::AppHandle& app)
{
    if (auto state = app.state<StreamProbeState>())
        state->shutdown();
}

}
