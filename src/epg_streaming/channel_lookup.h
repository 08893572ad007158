#pragma once

#include "epg_streaming/records.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kemra::epg_streaming {

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view> {}(text); }
};

using StreamIds = std::vector<std::string>;

// Guide channel reference (id, lower-case id, name, normalised name) to the
// streams that take its programmes; every list sorted byte-wise, without repeats.
using ChannelLookup = std::unordered_map<std::string, StreamIds, TextHash, std::equal_to<>>;

// Display name (and its normalised form) to the guide channel id that carried it.
using DisplayNameIndex = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// The one channel-name normalisation of the native side: leading provider tags
// dropped, decorative modifier letters removed, only letters, digits and "+"
// kept, lower-cased.
std::string normalize_channel_name(std::string_view name);

ChannelLookup build_channel_lookup(std::vector<ChannelMapping> mappings);

void record_channel_display_names(DisplayNameIndex& index, std::string_view display_name, std::string_view channel_id);

ChannelLookup merge_display_name_index(ChannelLookup lookup, const DisplayNameIndex& index);

// The streams for a programme's channel reference: the exact key first, then its
// normalised form; null when neither is known.
const StreamIds* lookup_epg_channel(const ChannelLookup& lookup, std::string_view channel);

}
