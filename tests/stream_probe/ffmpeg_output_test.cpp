#include "core/json.h"
#include "core/unicode_text.h"
#include "stream_probe/ffmpeg_output.h"

#include <gtest/gtest.h>

namespace kemra::stream_probe {
namespace {

// Lines as FFmpeg 5.1 writes them.
constexpr const char* VIDEO_LINE
    = "  Stream #0:0[0x100]: Video: h264 (High) ([27][0][0][0] / 0x001B), yuv420p(progressive), 1920x1080 [SAR 1:1 DAR 16:9], 25 fps, 25 tbr, 90k tbn";
constexpr const char* AUDIO_LINE
    = "  Stream #0:1[0x101](und): Audio: aac (LC) ([15][0][0][0] / 0x000F), 48000 Hz, stereo, fltp, 130 kb/s";

TEST(FfmpegOutput, ReadsAProbeLog)
{
    auto log = std::string("Input #0, mpegts, from 'http://127.0.0.1/live.ts':\n")
        + "  Duration: N/A, start: 1.400000, bitrate: 3500 kb/s\r\n" + VIDEO_LINE + "\n" + AUDIO_LINE + "\n"
        + "[data @ 0x55] Statistics: 2000000 bytes read, 0 seeks";
    auto info = parse_ffmpeg_probe_output(log, 8.0);
    EXPECT_EQ(info.video_codec, "H264");
    EXPECT_EQ(info.width, 1920u);
    EXPECT_EQ(info.height, 1080u);
    EXPECT_EQ(info.quality_label, "1080p");
    EXPECT_EQ(info.resolution, "1080p");
    EXPECT_EQ(info.fps, 25.0);
    EXPECT_EQ(info.audio_codec, "AAC");
    EXPECT_EQ(info.audio_channels, "Stereo");
    EXPECT_EQ(info.bitrate_kbps, 3500u);
    EXPECT_EQ(info.video_bitrate_kbps, 2000u);
    EXPECT_EQ(info.hdr_format, std::nullopt);
    EXPECT_EQ(info.audio_bitrate_kbps, std::nullopt);
}

TEST(FfmpegOutput, QualityLabels)
{
    struct Case {
        const char* size;
        const char* label;
    };
    for (auto [size, label] : { Case { "1920x800", "1080p" }, Case { "1440x1080", "1080p" }, Case { "960x720", "720p" },
             Case { "3840x1600", "4K" }, Case { "720x576", "SD" }, Case { "1280x536", "720p" } }) {
        auto info = parse_ffmpeg_probe_output(std::string("Stream #0:0: Video: hevc, yuv420p, ") + size, 1.0);
        EXPECT_EQ(info.quality_label, label) << size;
    }
}

TEST(FfmpegOutput, FirstFindingWins)
{
    struct Case {
        const char* log;
        std::optional<std::uint32_t> width;
        std::optional<double> fps;
    };
    const Case cases[] = {
        // A size in an earlier line (a file name) wins over the stream line's.
        { "Opening 'http://h/show_1280x720.ts' for reading\nStream #0:0: Video: h264, 1920x1080, 25 fps", 1280, 25.0 },
        { "Stream #0:0: Video: h264, 1920x1080, 29.97 fps", 1920, 30.0 },
        { "Stream #0:0: Video: h264, 23.976 fps, 23.98 tbr", std::nullopt, 24.0 },
        { "Stream #0:0: Video: h264, 59.94 fps", std::nullopt, 59.9 },
        // Out of range: nothing from that line, tbr not tried there; a later tbr counts.
        { "Stream #0:0: Video: h264, 1000 fps, 25 tbr\nsomething, 25 tbr", std::nullopt, 25.0 },
        { "Stream #0:0: Video: h264, 1000 fps, 25 tbr", std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        auto info = parse_ffmpeg_probe_output(c.log, 1.0);
        EXPECT_EQ(info.width, c.width) << c.log;
        EXPECT_EQ(info.fps, c.fps) << c.log;
    }
    // The decoder's coded size, which the debug level prints first, is no picture size.
    auto debug = parse_ffmpeg_probe_output("[h264 @ 0x55f9] Reinit context to 1920x1088, pix_fmt: yuv420p\n"
                                           "  Stream #0:0[0x100], 127, 1/90000: Video: h264, yuv420p, 1920x1080 (1920x1088), 25 fps",
        8.0);
    EXPECT_EQ(debug.height, 1080u);
}

TEST(FfmpegOutput, AudioLayoutsAndHdr)
{
    struct Layout {
        const char* layout;
        const char* name;
    };
    for (auto [layout, name] : { Layout { "5.1(side)", "5.1" }, Layout { "6 channels", "5.1" },
             Layout { "12 channels", "Stereo" }, Layout { "quad", "quad" }, Layout { "mono", "Mono" },
             Layout { "7.1", "7.1" } }) {
        auto info = parse_ffmpeg_probe_output(std::string("Stream #0:1: Audio: ac3, 48000 Hz, ") + layout + ", fltp", 1.0);
        EXPECT_EQ(info.audio_channels, name) << layout;
        EXPECT_EQ(info.audio_codec, "AC3");
    }
    struct Hdr {
        const char* line;
        std::optional<std::string> format;
    };
    for (const auto& [line, format] : { Hdr { "yuv420p10le(tv, bt2020nc/bt2020/smpte2084)", "HDR10" },
             Hdr { "yuv420p10le(tv, bt2020nc/bt2020/arib-std-b67)", "HLG" },
             Hdr { "bt2020/smpte2084, DOVI configuration record", "Dolby Vision" },
             Hdr { "yuv420p(tv, bt709)", std::nullopt } }) {
        EXPECT_EQ(parse_ffmpeg_probe_output(line, 1.0).hdr_format, format) << line;
    }
}

TEST(FfmpegOutput, BitratesOnlyWhereTheyBelong)
{
    EXPECT_EQ(parse_ffmpeg_probe_output("  Duration: 00:00:10.00, start: 0.0, bitrate: N/A", 1.0).bitrate_kbps, std::nullopt);
    // The audio line's kb/s is no container bitrate.
    EXPECT_EQ(parse_ffmpeg_probe_output(AUDIO_LINE, 1.0).bitrate_kbps, std::nullopt);
    EXPECT_EQ(parse_ffmpeg_probe_output("bitrate: 3500 kb/s", 1.0).bitrate_kbps, std::nullopt);
    EXPECT_EQ(parse_ffmpeg_probe_output("Statistics: 2000000 bytes read", 0.0).video_bitrate_kbps, std::nullopt);
    EXPECT_EQ(parse_ffmpeg_probe_output("Statistics: 2000000 bytes read", -1.0).video_bitrate_kbps, std::nullopt);
}

TEST(FfmpegOutput, EmptyAndBrokenLogs)
{
    auto empty = parse_ffmpeg_probe_output("", 8.0);
    EXPECT_EQ(empty.video_codec, std::nullopt);
    EXPECT_EQ(empty.width, std::nullopt);
    EXPECT_EQ(empty.fps, std::nullopt);
    // Bytes that are no UTF-8 come out replaced, so the text can go to the page.
    auto text = utf8_lossy("Audio: x, 8000 Hz, ab\xff\xfe");
    EXPECT_EQ(text, "Audio: x, 8000 Hz, ab\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_NO_THROW((void)Json(parse_ffmpeg_probe_output(text, 1.0).audio_channels.value()).dump());
}

}
}
