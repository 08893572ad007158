#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kemra::epg_streaming {

// One guide channel kept for the source's channel table.
struct ParsedChannel {
    std::string id;
    std::string display_name;
    std::optional<std::string> icon_url;
};

// One programme copy: `stream_id` holds the guide's channel reference until it
// is matched, then the receiving stream.
struct ParsedProgram {
    std::string stream_id;
    std::string title;
    std::string start;
    std::string end;
    std::optional<std::string> subtitle;
    std::optional<std::string> description;
};

using ProgramBatch = std::vector<ParsedProgram>;

inline constexpr std::size_t PROGRAM_BATCH_SIZE = 25'000;
inline constexpr std::uint64_t PROGRESS_INTERVAL_PROGRAMS = 125'000;

}
