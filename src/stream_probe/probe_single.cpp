/*
 * Probes one stream in stages, each run only if the one before left it alive: HTTP first, then
 * FFmpeg video, then audio when measuring. The stages fill the same result.
 */
#include "stream_probe/probe_single.h"

#include "stream_probe/http_probe.h"

#include <algorithm>

namespace kemra::stream_probe {

Result<ProbeResult> probe_single_stream(const SingleProbeRequest& request, const FfmpegLocator& locate_ffmpeg,
    std::stop_token abort)
{
    // A request for 0.5 is raised to 2, and one for 60 is lowered to 30.
    Seconds timeout(std::clamp(request.timeout_secs.value_or(8.0), 2.0, 30.0));
    bool measure = request.measure_bitrate.value_or(false);
    double sample_secs = measure ? 8.0 : 1.0;

    auto client = KEMRA_TRY(net::HttpClient::create());
    auto http = http_probe_stream(client, request.url, request.user_agent, timeout, abort);

    ProbeResult result;
    result.url = request.url;
    copy_http_outcome(http, result);
    if (http.status != status::ALIVE)
        return result;

    auto ffmpeg = locate_ffmpeg();
    if (!ffmpeg) {
        // The status stays alive; the reason explains why the video fields are empty.
        result.error_reason = texts::FFMPEG_NOT_FOUND;
        return result;
    }
    auto video = ffmpeg_probe_video(*ffmpeg, request.url, request.user_agent, timeout, sample_secs);
    copy_video_outcome(video, measure, result);
    // Tests result.status, not http.status, as copy_video_outcome was handed the result in
    // between.
    if (measure && result.status == status::ALIVE)
        result.audio_bitrate_kbps = ffmpeg_probe_audio(*ffmpeg, request.url, request.user_agent, timeout, sample_secs);
    return result;
}

}
