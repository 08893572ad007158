// Fuzz target of the playlist reader: any body, served with or without a
// Content-Type, must decode and read without a crash, a leak or undefined
// behaviour, into rows of valid UTF-8 whose texts point into the decoded
// playlist. An input that begins with a "Content-Type:" line is served with
// the rest of that line as the header value.
#include "sync_provider/m3u_ids.h"
#include "sync_provider/m3u_playlist.h"
#include "sync_provider/text_decode.h"

#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>

using namespace kemra::sync_provider;

namespace {

constexpr std::string_view SOURCE = "src-1";

// Uses std::abort rather than assert, so a broken rule still ends the run in a build with NDEBUG.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool is_utf8(std::string_view text)
{
    return simdjson::validate_utf8(text.data(), text.size());
}

bool is_utf8_or_none(const std::optional<std::string>& text)
{
    return !text || is_utf8(*text);
}

// Compares addresses, not contents, so equal text held elsewhere fails. An empty part passes
// wherever it points, since a default view has a null pointer.
bool inside(std::string_view part, std::string_view whole)
{
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

std::size_t count(std::string_view text, std::string_view needle)
{
    std::size_t n = 0;
    // The search goes on one character after each match. "#EXTINF:" cannot overlap itself, so each
    // occurrence counts once.
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> content_type;
    constexpr std::string_view HEADER = "Content-Type:";
    if (input.starts_with(HEADER)) {
        // Without a newline the whole input is the header and the body is empty. For
        // "Content-Type:a\nb" the newline is at 14, so the value is the one character from 13,
        // "a", and 15 characters are removed, which leaves "b". The second min keeps end + 1 from
        // passing the input's end.
        auto end = std::min(input.find('\n'), input.size());
        content_type = std::string(input.substr(HEADER.size(), end - HEADER.size()));
        input.remove_prefix(std::min(end + 1, input.size()));
    }

    auto decoded = decode_body(std::string(input), content_type);
    const auto text = decoded.text;
    check(is_utf8(text));
    check(!decoded.detected_encoding || !decoded.detected_encoding->empty());

    // Every line through the attribute reader, the header and entry lines included.
    for (std::size_t start = 0; start <= text.size();) {
        // The loop also runs when start equals the size, so an empty body and the empty line after
        // a last newline are read too: "a\n" gives "a" and "".
        auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        // An absent attribute comes back as an empty value, which find() meets at position 0, so
        // the check holds for it as well.
        for (auto value : { m3u_attr(line, { "tvg-id" }), m3u_attr(line, { "Group-Title", "group" }),
                 m3u_attr(line, { "tvg-logo", "tvg-icon", "logo" }) })
            check(line.find(value) != std::string_view::npos && is_utf8(value));
        start = end + 1;
    }

    auto playlist = parse_m3u(text, SOURCE);
    // The bound is one-sided: an #EXTINF line may yield no entry, but there may not be more
    // entries than such lines.
    check(playlist.entries.size() <= count(text, "#EXTINF:"));
    check(playlist.categories.size() <= playlist.entries.size());
    check(playlist.category_lists.size() == playlist.categories.size());
    check(is_utf8_or_none(playlist.epg_url));

    std::string prefix = std::string(SOURCE) + "_";
    std::unordered_set<std::string> category_ids;
    for (std::size_t i = 0; i < playlist.categories.size(); ++i) {
        const auto& category = playlist.categories[i];
        // The size test refuses an id that is the bare prefix "src-1_" with nothing after it.
        check(category.category_id.starts_with(prefix) && category.category_id.size() > prefix.size());
        check(category_ids.insert(category.category_id).second);
        check(category.display_order == static_cast<std::int32_t>(i));
        check(is_utf8(category.category_name) && !category.category_name.empty());
        auto list = nlohmann::json::parse(playlist.category_lists[i], nullptr, false);
        check(list.is_array() && list.size() == 1 && list[0] == category.category_id);
    }

    std::unordered_set<std::string_view> stream_ids;
    // One row serves all entries, so fill_channel has to cope with a row that still holds the
    // previous entry.
    kemra::db_bulk_ops::BulkChannel row;
    for (std::size_t i = 0; i < playlist.entries.size(); ++i) {
        const auto& entry = playlist.entries[i];
        check(entry.provider_order == i && entry.category < playlist.categories.size());
        // The set keeps views, so the entries' ids must stay in place during the loop.
        // insert().second is false for an id already seen.
        check(stream_ids.insert(entry.stream_id).second && playlist.used_ids.contains(std::string(entry.stream_id)));
        check(inside(entry.name, text) && inside(entry.logo, text) && inside(entry.tvg_id, text)
            && inside(entry.url, text));
        // The Xtream id must be a slice of this entry's own URL, which is stricter than lying
        // somewhere in the text.
        check(!entry.xtream_stream_id || inside(*entry.xtream_stream_id, entry.url));

        playlist.fill_channel(i, SOURCE, row);
        check(row.stream_id.starts_with(prefix) && row.category_ids == playlist.category_lists[entry.category]);
        check(is_utf8(row.name) && is_utf8_or_none(row.stream_icon) && is_utf8_or_none(row.epg_channel_id)
            && is_utf8_or_none(row.direct_url) && is_utf8_or_none(row.catchup_type)
            && is_utf8_or_none(row.catchup_source));
        check(row.direct_url
            && (row.direct_url->starts_with("http://") || row.direct_url->starts_with("https://")
                || row.direct_url->starts_with("rtmp://")));
    }
    return 0;
}
