/*
 * Brings the many spellings of a channel reference down to shared keys, so that a programme's
 * channel finds the streams that want it. build_channel_lookup files each stream under its raw and
 * folded id and name, record_channel_display_names collects the names the guide itself gives, and
 * merge_display_name_index uses those to add guide ids as further keys. lookup_epg_channel then
 * answers from the finished map. Names on both sides pass through normalize_channel_name, so a
 * change there moves both together.
 */
#include "epg_streaming/channel_lookup.h"

#include "core/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace kemra::epg_streaming {

namespace {

// Provider tags that lead channel names in playlists and guides; each is
// removed at most once, in this order.
constexpr std::array<std::string_view, 12> LEADING_TAGS {
    "prime:", "il:", "f:", "ss:", "##", "####", "[", "]", "(", ")", "{", "}",
};

// Modifier letters and superscripts used for decorations such as "RAW" or
// "60fps"; without this step they would survive as letters and digits.
constexpr std::array<UChar32, 10> DECORATION_CHARS {
    0x1D3F, 0x1D2C, 0x1D42, 0x1D34, 0x1D35, 0x2076, 0x2070, 0x1DA0, 0x1D56, 0x02E2,
};

// Only the text is folded, so the prefix must already be lower-case: "PRIME:" matches the tag
// "prime:", but a tag written in capitals would match nothing.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        char b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a + ('a' - 'A'));
        if (a != b)
            return false;
    }
    return true;
}

// "+" counts as part of a name, which keeps "Kids+1" apart from "Kids1".
bool keeps_char(UChar32 c)
{
    if (c == '+')
        return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
        return true;
    auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// std::unique drops only neighbouring repeats, so the sort has to come first.
void sort_unique(StreamIds& ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

void sort_all(ChannelLookup& lookup)
{
    for (auto& [key, ids] : lookup)
        sort_unique(ids);
}

// May store the same stream twice under a key; the callers run sort_all before the lookup is
// handed out.
void add_key(ChannelLookup& lookup, std::string_view key, const std::string& stream_id)
{
    auto found = lookup.find(key);
    if (found == lookup.end())
        found = lookup.emplace(std::string(key), StreamIds {}).first;
    found->second.push_back(stream_id);
}

}

// Tags are tried in one pass: "prime:il:News 1" loses both and gives "news1", while "il:prime:News
// 1" gives "primenews1", because "prime:" had its turn before "il:" was removed. A name made only
// of punctuation comes out empty, which callers must check.
std::string normalize_channel_name(std::string_view name)
{
    std::string_view text = trim_unicode(name);
    for (auto tag : LEADING_TAGS) {
        if (starts_with_ascii_nocase(text, tag))
            text.remove_prefix(tag.size());
    }

    std::string kept;
    kept.reserve(text.size());
    // For pure ASCII this gives what the Unicode path below would, without decoding or a
    // case-mapping pass.
    if (is_ascii(text)) {
        for (char c : text) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+')
                kept.push_back(c);
            else if (c >= 'A' && c <= 'Z')
                kept.push_back(static_cast<char>(c + ('a' - 'A')));
        }
        return kept;
    }

    for_each_code_point(text, [&](UChar32 c, std::string_view sequence) {
        if (c < 0)
            return;
        if (std::find(DECORATION_CHARS.begin(), DECORATION_CHARS.end(), c) != DECORATION_CHARS.end())
            return;
        if (keeps_char(c))
            kept.append(sequence);
    });
    // Lower-casing waits for the whole string, since full case mapping can change a letter's
    // length or depend on its neighbours.
    return to_lower_full(kept);
}

// A mapping yields up to four keys, hence the reserve: id "News.One" with name "News One HD" is
// filed under "News.One", "news.one", "News One HD" and "newsonehd".
ChannelLookup build_channel_lookup(std::vector<ChannelMapping> mappings)
{
    ChannelLookup lookup;
    lookup.reserve(mappings.size() * 4);
    for (const auto& mapping : mappings) {
        if (!mapping.epg_channel_id.empty()) {
            auto id = trim_unicode(mapping.epg_channel_id);
            add_key(lookup, id, mapping.stream_id);
            auto lower = to_lower_full(id);
            if (lower != id)
                add_key(lookup, lower, mapping.stream_id);
        }
        if (!mapping.channel_name.empty()) {
            auto name = trim_unicode(mapping.channel_name);
            add_key(lookup, name, mapping.stream_id);
            auto normalized = normalize_channel_name(name);
            // An empty form is not filed, or all names without letters or digits would share one
            // key.
            if (!normalized.empty() && normalized != name)
                add_key(lookup, normalized, mapping.stream_id);
        }
    }
    sort_all(lookup);
    return lookup;
}

// When two guide channels carry the same display name, the one recorded last wins.
void record_channel_display_names(DisplayNameIndex& index, std::string_view display_name, std::string_view channel_id)
{
    index.insert_or_assign(std::string(display_name), std::string(channel_id));
    auto normalized = normalize_channel_name(display_name);
    if (!normalized.empty() && normalized != display_name)
        index.insert_or_assign(std::move(normalized), std::string(channel_id));
}

ChannelLookup merge_display_name_index(ChannelLookup lookup, const DisplayNameIndex& index)
{
    if (!index.empty()) {
        std::vector<std::string> keys;
        keys.reserve(lookup.size());
        for (const auto& [key, ids] : lookup)
            keys.push_back(key);
        // If a stream is filed under "newsone" and the guide gives that name to channel "ch.17",
        // the stream is added under "ch.17" as well. The walk uses a copy of the keys because
        // adding entries can rehash the map and invalidate its iterators.
        for (const auto& key : keys) {
            auto found = index.find(key);
            if (found == index.end())
                found = index.find(normalize_channel_name(key));
            if (found == index.end())
                continue;
            // Copy first: the guide id may be this very key, and inserting may rehash.
            StreamIds ids = lookup.find(key)->second;
            auto& target = lookup[found->second];
            target.insert(target.end(), ids.begin(), ids.end());
        }
    }
    sort_all(lookup);
    return lookup;
}

// The returned pointer refers into the lookup, so it must not outlive the map or the entry.
// Normalising is paid for only when the exact key misses.
const StreamIds* lookup_epg_channel(const ChannelLookup& lookup, std::string_view channel)
{
    if (auto found = lookup.find(channel); found != lookup.end())
        return &found->second;
    if (auto found = lookup.find(normalize_channel_name(channel)); found != lookup.end())
        return &found->second;
    return nullptr;
}

}
