/*
 * Turns the text of an FFmpeg log into facts about the stream. The log is cut into lines, and each
 * line is offered to a set of patterns and keyword searches that fill the fields still empty. A
 * filled field is skipped from then on, so the order of lines decides which value wins, while a
 * value that fails its check leaves the field open for a later line. The conversion from bytes to
 * kbit/s also serves the probes that count copied bytes themselves.
 */
#include "stream_probe/ffmpeg_output.h"

#include "core/ascii.h"
#include "core/unicode_space.h"

#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kemra::stream_probe {

namespace {

// Built once for the life of the process; searched anywhere in a line.
struct Patterns {
    // The lazy gap skips a stream id or language tag: "Stream #0:0[0x100]: Video: h264 (High)"
    // captures "h264".
    RE2 video_codec { R"(Stream #\d+:\d+.*?: Video: (\w+))" };
    // At least two digits are needed before the x, which keeps a hexadecimal id such as 0x100 from
    // passing as a picture size.
    RE2 resolution { R"((\d{2,5})x(\d{2,5}))" };
    RE2 fps { R"((\d+(?:\.\d+)?)\s+fps)" };
    RE2 tbr { R"((\d+(?:\.\d+)?)\s+tbr)" };
    RE2 audio_codec { R"(Stream #\d+:\d+.*?: Audio: (\w+))" };
    // From "Audio: aac (LC), 48000 Hz, stereo, fltp" this captures "stereo", the text between the
    // sample rate and the next comma.
    RE2 audio_layout { R"(Audio: .*?,\s*\d+\s*Hz,\s*([^,]+))" };
    RE2 bitrate { R"(bitrate:\s*(\d+)\s*kb/s)" };
    RE2 statistics { R"(Statistics:\s*(\d+)\s+bytes read)" };
};

const Patterns& patterns()
{
    // If several threads arrive first, one builds the patterns and the others wait; matching
    // against a const RE2 may then run in parallel.
    static const Patterns compiled;
    return compiled;
}

// The whole capture must be a number that fits the type. "99999999999" read as 32 bits gives none,
// not a cut-off value.
template <typename Number>
std::optional<Number> read_number(re2::StringPiece piece)
{
    std::string_view text(piece.data(), piece.size());
    Number value {};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string upper(re2::StringPiece text)
{
    std::string out(text.data(), text.size());
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return out;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles)
{
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

std::optional<std::string> hdr_format_of(std::string_view line)
{
    // The order decides when a line carries several marks: one with both "dovi" and "smpte2084" is
    // Dolby Vision. The needles must be lower case, as the line is lowered first.
    auto lowered = ascii_lower(line);
    if (contains_any(lowered, { "dovi", "dolby vision" }))
        return "Dolby Vision";
    if (contains_any(lowered, { "arib-std-b67", "hlg" }))
        return "HLG";
    if (contains_any(lowered, { "smpte2084", "hdr10" }))
        return "HDR10";
    return std::nullopt;
}

std::string layout_name(std::string_view layout)
{
    // Variants fold into one name, so "5.1(side)" becomes "5.1"; a layout that matches nothing,
    // such as "quad", keeps its own spelling.
    auto lowered = ascii_lower(layout);
    if (contains_any(lowered, { "5.1", "6 ch", "6.0" }))
        return "5.1";
    if (contains_any(lowered, { "7.1", "8 ch" }))
        return "7.1";
    if (contains_any(lowered, { "stereo", "2.0", "2 ch" }))
        return "Stereo";
    if (contains_any(lowered, { "mono", "1.0", "1 ch" }))
        return "Mono";
    return std::string(layout);
}

// A frame rate capture within (0, 240], to one decimal; none otherwise.
std::optional<double> frame_rate(re2::StringPiece capture)
{
    auto value = read_number<double>(capture);
    // 29.97 becomes 30.0 and 59.94 becomes 59.9. A rate of 0 or 1000 is refused, and a later line
    // may still supply one.
    if (!value || !(*value > 0.0 && *value <= 240.0))
        return std::nullopt;
    return std::round(*value * 10.0) / 10.0;
}

void read_line(std::string_view line, double sample_secs, FfmpegProbeInfo& info)
{
    const auto& re = patterns();
    // These point into the line and own nothing, so what is stored from them has to be copied or
    // parsed first.
    re2::StringPiece first, second;
    if (!info.video_codec && RE2::PartialMatch(line, re.video_codec, &first))
        info.video_codec = upper(first);
    // A decoder's "Reinit context to 1920x1088" is its coded size, padded to
    // whole macroblocks, not the picture's: at the debug level it comes first.
    bool coded_size = line.find("Reinit context to ") != std::string_view::npos;
    // The label guards the width, height and resolution too: the four are set together and so
    // describe the same match.
    if (!info.quality_label && !coded_size && RE2::PartialMatch(line, re.resolution, &first, &second)) {
        auto width = read_number<std::uint32_t>(first);
        auto height = read_number<std::uint32_t>(second);
        if (width && height) {
            info.width = width;
            info.height = height;
            info.quality_label = quality_label_for(*width, *height);
            info.resolution = info.quality_label;
        }
    }
    if (!info.fps) {
        // tbr only stands in when the line names no fps at all.
        if (RE2::PartialMatch(line, re.fps, &first) || RE2::PartialMatch(line, re.tbr, &first))
            info.fps = frame_rate(first);
    }
    if (!info.hdr_format)
        info.hdr_format = hdr_format_of(line);
    if (!info.audio_codec && RE2::PartialMatch(line, re.audio_codec, &first))
        info.audio_codec = upper(first);
    if (!info.audio_channels && RE2::PartialMatch(line, re.audio_layout, &first))
        info.audio_channels = layout_name(trim_unicode_space(std::string_view(first.data(), first.size())));
    // Requiring "Duration:" ties this to the line about the whole input. "bitrate: N/A" has no
    // digits to match and leaves the field empty.
    if (!info.bitrate_kbps && line.find("Duration:") != std::string_view::npos
        && RE2::PartialMatch(line, re.bitrate, &first))
        info.bitrate_kbps = read_number<std::uint32_t>(first);
    if (!info.video_bitrate_kbps && RE2::PartialMatch(line, re.statistics, &first)) {
        if (auto bytes = read_number<std::uint64_t>(first))
            info.video_bitrate_kbps = kbps_over(*bytes, sample_secs);
    }
}

}

std::string quality_label_for(std::uint32_t width, std::uint32_t height)
{
    // Either side is enough, and the largest class is tried first: 1920x800 is 1080p by its width,
    // 1440x1080 by its height.
    if (width >= 3840 || height >= 2160)
        return "4K";
    if (width >= 1920 || height >= 1080)
        return "1080p";
    if (width >= 1280 || height >= 720)
        return "720p";
    return "SD";
}

std::optional<std::uint32_t> kbps_over(std::uint64_t bytes, double seconds)
{
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(seconds > 0.0))
        return std::nullopt;
    // 5,000,000 bytes over 8 s are 40,000 kbit, hence 5000 kbit/s. The clamp must precede the
    // cast, because converting a double beyond the 32-bit range is undefined.
    double kbps = std::round(static_cast<double>(bytes) * 8.0 / 1000.0 / seconds);
    return static_cast<std::uint32_t>(std::clamp(kbps, 0.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max())));
}

FfmpegProbeInfo parse_ffmpeg_probe_output(std::string_view log, double sample_secs)
{
    FfmpegProbeInfo info;
    while (!log.empty()) {
        auto end = log.find('\n');
        auto line = log.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        read_line(line, sample_secs, info);
        // The last line may lack a newline. Without this exit, npos + 1 would wrap to 0, nothing
        // would be removed and the loop would never end.
        if (end == std::string_view::npos)
            break;
        log.remove_prefix(end + 1);
    }
    return info;
}

}
