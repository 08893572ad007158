#pragma once

#include "dvr/database.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::dvr {

// A live recording whose parts miss at most this much of its span is complete.
inline constexpr std::int64_t COVERAGE_TOLERANCE_SEC = 10;

// What one FFmpeg run of a recording wrote.
struct RecordingPart {
    std::filesystem::path path;
    std::int64_t bytes = 0;
    double seconds = 0;  // of the programme it holds
    double ended_at = 0; // Unix seconds: it holds the `seconds` before this

    bool operator==(const RecordingPart&) const = default;
};

// The seconds of [from, to] the parts hold.
double covered_seconds(const std::vector<RecordingPart>& parts, double from, double to);

// The file of part `number` (2 and up; the first is the recording's own
// file): "<stem>.part<number>.<extension>" next to it, numbered on while a row
// or a file has that name.
std::filesystem::path recording_part_path(const DvrDatabase& database, const std::filesystem::path& recording, std::size_t number);

// The concat demuxer's list of `files`, each as a file: URL.
std::string concat_list(const std::vector<std::filesystem::path>& files);


struct JoinedRecording {
    std::vector<RecordingPart> held;  // the parts the recording's file holds, in order
    std::optional<std::string> error; // the parts could not be joined
};

// The span a live recording with an end is judged against, Unix seconds.
struct RecordingSpan {
    double from = 0;
    double to = 0;
};

// How a recording's run ended, as its final row is decided from it.
struct RecordingEnding {
    std::string_view stop_reason;     // of the last FFmpeg
    std::optional<std::string> error; // of the last FFmpeg
    std::optional<RecordingSpan> span; // a live recording with an end; none: catch-up or open-ended
    bool catch_up = false;
    std::int64_t size = 0;             // of the recording's file
};

struct FinalRow {
    std::string stop_reason;
    std::optional<std::string> error; // none: completed
    std::optional<std::int64_t> covered_sec;

    bool operator==(const FinalRow&) const = default;
};

// A live recording with an end is complete when its file holds the span
// within COVERAGE_TOLERANCE_SEC, else partial with the seconds it covers; any
// other ends as its last FFmpeg did. A recording without data is never complete.
FinalRow final_row_of(const RecordingEnding& ending, const JoinedRecording& joined);

// Puts what the parts hold into `recording`: a lone part is moved there, two
// or more are joined in order (concat demuxer, stream copy) and removed once
// joined. Parts without data are removed. When the join fails the first part
// with data is the recording and the others stay on disk.
JoinedRecording join_recording_parts(
    const std::filesystem::path& ffmpeg, const std::vector<RecordingPart>& parts, const std::filesystem::path& recording);

}
