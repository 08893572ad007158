/*
 * Reads numbers out of the text that yt-dlp and FFmpeg print while they work. Each line parser
 * looks for a marker such as "time=" with after(), cuts out the piece that follows, and passes it
 * to parse_float, clock_time or binary_size. A figure that is absent or unreadable leaves its own
 * field empty and does not stop the others from being read. The functions keep no state between
 * calls, and the helpers pass around views into the caller's text, so that text must outlive them.
 */
#include "downloads/progress_parsers.h"

#include "core/ascii.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kemra::downloads {

namespace {

constexpr std::string_view SPACE = " \t\n\r\f\v";

// The first white-space-separated piece of the text.
std::string_view first_piece(std::string_view text)
{
    auto start = text.find_first_not_of(SPACE);
    if (start == std::string_view::npos)
        return {};
    text.remove_prefix(start);
    return text.substr(0, text.find_first_of(SPACE));
}

std::vector<std::string_view> pieces(std::string_view text)
{
    // The pieces are views into the argument, not copies. A text of white space alone gives an
    // empty list, so callers test for that before they use front() or back().
    std::vector<std::string_view> list;
    while (true) {
        auto start = text.find_first_not_of(SPACE);
        if (start == std::string_view::npos)
            return list;
        text.remove_prefix(start);
        auto end = text.find_first_of(SPACE);
        list.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return list;
        text.remove_prefix(end);
    }
}

std::optional<std::string_view> after(std::string_view text, std::string_view marker)
{
    auto at = text.find(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    return text.substr(at + marker.size());
}

// One unit and the number of bytes it stands for. Tables of these are searched in order and the
// first matching suffix wins.
struct Unit {
    std::string_view suffix;
    double factor;
};

// A size such as "120.50MiB" or a rate such as "2.25MiB/s".
std::optional<std::uint64_t> binary_size(std::string_view piece, const std::array<Unit, 4>& units)
{
    for (const auto& unit : units) {
        if (piece.ends_with(unit.suffix)) {
            auto number = parse_float(piece.substr(0, piece.size() - unit.suffix.size()));
            // A matched suffix with an unreadable number ends the search. "1.5MB" matches "B",
            // leaves "1.5M" and gives nothing.
            if (!number)
                return std::nullopt;
            // For "120.50MiB" this is 120.5 * 1048576 = 126353408.
            return saturating_u64(*number * unit.factor);
        }
    }
    return std::nullopt;
}

// "B" has to stay last, because the other suffixes end in it too: tried first, it would cut
// "120.50MiB" to "120.50Mi", which is no number. The rate table below needs the same order.
constexpr std::array<Unit, 4> SIZE_UNITS { { { "GiB", 1073741824.0 }, { "MiB", 1048576.0 }, { "KiB", 1024.0 }, { "B", 1.0 } } };
constexpr std::array<Unit, 4> RATE_UNITS {
    { { "GiB/s", 1073741824.0 }, { "MiB/s", 1048576.0 }, { "KiB/s", 1024.0 }, { "B/s", 1.0 } }
};

// "h:m:s" with three decimal parts.
std::optional<double> clock_time(std::string_view piece)
{
    std::array<double, 3> parts {};
    std::size_t count = 0;
    while (true) {
        auto colon = piece.find(':');
        // Tested before the store, so a fourth part is refused instead of being written past the
        // end of the array.
        if (count == parts.size())
            return std::nullopt;
        auto part = parse_float(piece.substr(0, colon));
        if (!part)
            return std::nullopt;
        parts[count++] = *part;
        if (colon == std::string_view::npos)
            break;
        piece.remove_prefix(colon + 1);
    }
    // Shorter forms are refused: "01:30" gives nothing, while "00:01:30.50" gives 0 + 60 + 30.5 =
    // 90.5.
    if (count != 3)
        return std::nullopt;
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

}

std::optional<double> parse_float(std::string_view text)
{
    // std::from_chars does not accept a leading plus sign, so one is taken off here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text such as "12abc"; a value outside the range of double
    // comes back as an error and gives nothing as well.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::uint64_t saturating_u64(double value)
{
    // Written as a negation so that NaN, which fails every comparison, also gives 0.
    if (!(value > 0))
        return 0;
    // The bound is 2^64, the first double too large for the type. Converting it or anything above
    // it would be undefined behaviour.
    if (value >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

YtdlpProgress parse_ytdlp_progress(std::string_view line)
{
    YtdlpProgress progress;
    auto rest = after(line, "[download]");
    if (!rest)
        return progress;

    // The percentage is the last piece before the first '%', so in "[download]  45.2% of" it is
    // "45.2".
    if (auto percent_at = rest->find('%'); percent_at != std::string_view::npos) {
        auto before = pieces(rest->substr(0, percent_at));
        if (!before.empty())
            progress.percent = parse_float(before.back());
    }

    if (auto total = after(*rest, "of ")) {
        auto list = pieces(*total);
        if (!list.empty()) {
            // An estimated total may carry its tilde apart ("~ 120.50MiB") or attached
            // ("~120.50MiB"); both lead to the same piece.
            std::string_view piece = list.front() == "~" && list.size() > 1 ? list[1] : list.front();
            while (piece.starts_with('~'))
                piece.remove_prefix(1);
            piece = trim_ascii_space(piece);
            progress.total_bytes = binary_size(piece, SIZE_UNITS);
        }
    }

    if (auto speed = after(*rest, "at ")) {
        auto piece = first_piece(*speed);
        // The shortest rate suffix, "B/s", already takes three characters, so anything shorter
        // holds no rate.
        if (piece.size() > 2)
            progress.speed_bytes = binary_size(piece, RATE_UNITS);
    }
    return progress;
}

FfmpegStats parse_ffmpeg_progress(std::string_view line)
{
    FfmpegStats stats;
    if (auto time = after(line, "time="))
        stats.time_secs = clock_time(first_piece(*time));
    if (auto size = after(line, "size=")) {
        std::string digits;
        // Only the digits are kept and the figure is taken as KiB whatever its unit says:
        // "1024KiB" becomes 1024 and then 1048576 bytes. "N/A" has no digits and leaves the size
        // empty.
        for (char c : first_piece(*size)) {
            if (c >= '0' && c <= '9')
                digits.push_back(c);
        }
        std::uint64_t kib = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), kib);
        // The last condition keeps the multiplication by 1024 from wrapping around.
        if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()
            && kib <= std::numeric_limits<std::uint64_t>::max() / 1024)
            stats.size_bytes = kib * 1024;
    }
    return stats;
}

RemuxProgress parse_ffmpeg_remux_progress(std::string_view line)
{
    RemuxProgress progress;
    if (auto time = after(line, "time=")) {
        auto piece = first_piece(*time);
        // Accepts plain seconds ("90.5") as well as the clock form ("00:01:30.50").
        if (piece.find(':') == std::string_view::npos)
            progress.time_secs = parse_float(piece);
        else
            progress.time_secs = clock_time(piece);
    }
    if (auto speed = after(line, "speed=")) {
        auto piece = first_piece(*speed);
        while (piece.ends_with('x'))
            piece.remove_suffix(1);
        auto factor = parse_float(piece);
        if (factor && *factor > 0)
            progress.speed_factor = factor;
    }
    if (auto bitrate = after(line, "bitrate=")) {
        constexpr std::string_view SUFFIX = "kbits/s";
        auto piece = first_piece(*bitrate);
        if (piece.size() >= SUFFIX.size() && piece.ends_with(SUFFIX)) {
            // Kilobits of 1000 bits become bytes: "800.0kbits/s" gives 800 * 1000 / 8 = 100000.
            if (auto kbits = parse_float(piece.substr(0, piece.size() - SUFFIX.size())))
                progress.bytes_per_sec = saturating_u64(*kbits * 1000 * 0.125);
        }
    }
    return progress;
}

std::optional<double> parse_ffmpeg_duration(std::string_view line)
{
    auto rest = after(line, "Duration: ");
    if (!rest)
        return std::nullopt;
    auto value = trim_ascii_space(rest->substr(0, rest->find(',')));
    auto seconds = clock_time(value);
    // "N/A" fails in clock_time, and a zero length counts as unknown too.
    if (!seconds || !(*seconds > 0))
        return std::nullopt;
    return seconds;
}

std::size_t count_subtitle_streams(std::string_view diagnostics)
{
    std::size_t count = 0;
    while (!diagnostics.empty()) {
        auto end = diagnostics.find('\n');
        auto line = diagnostics.substr(0, end);
        if (line.find("Stream #") != std::string_view::npos && line.find("Subtitle:") != std::string_view::npos)
            ++count;
        // Leaving here also matters for the step below: npos + 1 wraps to 0, which would remove
        // nothing and repeat the last line forever.
        if (end == std::string_view::npos)
            break;
        diagnostics.remove_prefix(end + 1);
    }
    return count;
}

std::optional<double> parse_ts_start(std::string_view diagnostics)
{
    while (!diagnostics.empty()) {
        auto end = diagnostics.find('\n');
        auto line = diagnostics.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.find("Duration:") != std::string_view::npos) {
            if (auto start = after(line, "start:")) {
                // An unreadable start does not end the search; later lines are still tried.
                // "Duration: 00:10:00.00, start: 1.400000, bitrate: ..." gives 1.4.
                if (auto value = parse_float(trim_ascii_space(start->substr(0, start->find(',')))))
                    return value;
            }
        }
        if (end == std::string_view::npos)
            break;
        diagnostics.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}
