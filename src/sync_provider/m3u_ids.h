#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kemra::sync_provider {

// Reads attributes (name=value, quoted or not) out of one EXTINF or header
// line. The line is lower-cased once; every lookup then tries its aliases in
// order and answers the first non-empty value, in the line's own letter case.
class AttributeLine {
public:
    AttributeLine() = default;
    explicit AttributeLine(std::string_view line) { assign(line); }

    // Reads another line, reusing the lower-cased copy's storage.
    void assign(std::string_view line);

    // A view into the line; empty when no alias has a value.
    std::string_view get(std::span<const std::string_view> aliases) const;
    std::string_view get(std::initializer_list<std::string_view> aliases) const
    {
        return get(std::span<const std::string_view>(aliases.begin(), aliases.size()));
    }

private:
    std::string_view m_line;
    std::string m_lowered;
    // Where each "=" stands: an alias only counts right before one (blanks between allowed).
    std::vector<std::size_t> m_equals;
};

std::string m3u_attr(std::string_view line, std::initializer_list<std::string_view> aliases);

// The djb2 hash (32-bit, wrapping) of the text's bytes in base 36.
std::string djb2_base36(std::string_view text);

// "<source>_<slug of the group>": lower-cased, every non-alphanumeric
// character a "-", dashes trimmed; an empty slug becomes "category-<hash>".
std::string m3u_category_id(std::string_view source_id, std::string_view group_title);

// "<source>_<tvg id>" or "<source>_url_<hash of URL>", made unique within one
// playlist by suffixes; the id is added to `used`.
std::string m3u_channel_id(std::string_view source_id, std::string_view tvg_id, std::string_view url,
    std::unordered_set<std::string>& used);
// For each id that needed a numbered suffix, the number its next search
// starts from: all below it are taken, so a playlist whose entries share one
// URL costs a few look-ups per entry instead of one per earlier twin.
using SuffixCounters = std::unordered_map<std::string, std::size_t>;

// The same, answering the id as stored in `used` (stable while the set lives).
// One playlist passes the same counters to every call, or none.
const std::string& m3u_channel_id_in(std::string_view source_id, std::string_view tvg_id, std::string_view url,
    std::unordered_set<std::string>& used, SuffixCounters* counters = nullptr);

// The stream number of an Xtream live URL: the leading digits of the third
// segment after a "live" segment.
std::optional<std::string_view> xtream_stream_id_from_url(std::string_view url);

// A decimal 32-bit integer: optional sign, digits, nothing else.
std::optional<int> parse_int32(std::string_view text);

}
