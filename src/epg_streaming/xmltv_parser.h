#pragma once

#include "epg_streaming/byte_source.h"
#include "epg_streaming/channel_lookup.h"
#include "epg_streaming/parsed_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace kemra::epg_streaming {

// Takes one batch; answers false when the consumer has gone away.
using BatchSink = std::function<bool(ProgramBatch&&)>;
// Called with (programmes read, programmes matched) every 125,000 programmes.
using ParseProgressCallback = std::function<void(std::uint64_t, std::uint64_t)>;

// What every pass over a guide counts and keeps.
struct GuidePass {
    std::vector<ParsedChannel> channels;
    std::uint64_t total_programs = 0;
    // Programmes matched (once each, however many copies they made).
    std::uint64_t matched_programs = 0;
    // Matched programmes left out because a start or stop could not be read as a time.
    std::uint64_t dropped_programs = 0;
    // Whether the guide's root element closed before any XML error: a guide cut
    // short or broken midway is never complete.
    bool complete = false;
    std::optional<std::string> xml_error;
    bool sink_refused = false;
};

struct XmltvParseResult : GuidePass {
    std::uint64_t unmatched_channels = 0;
    std::uint64_t matched_channels = 0;
};

// Reads an XMLTV guide once, from first byte to last, matching every programme
// to the streams of `lookup` and handing matched copies (UTC times) to `sink` in
// batches of 25,000. XML errors end the pass; what came before is delivered. A
// guide declared in another encoding than UTF-8 is decoded to it first. A
// programme without a stop ends where its channel's next programme starts;
// the last one of a channel keeps an empty end.
XmltvParseResult parse_xmltv_stream(ByteSource& input, ChannelLookup lookup, bool advanced_matching,
    const BatchSink& sink, const ParseProgressCallback& progress);

// One target source of a pass that serves several sources.
struct MultiParseSource {
    std::string source_id;
    ChannelLookup lookup;
    bool advanced_matching = false;
};

struct SourceMatchStats {
    std::unordered_set<std::string> unmatched_channels; // the multi-source pass leaves it empty
    std::unordered_set<std::string> matched_streams;
    std::uint64_t matched_programs = 0; // copies delivered to the source
};

struct MultiParseResult : GuidePass {
    std::map<std::string, SourceMatchStats> sources;
};

// Takes one source's batch; answers false when the consumer has gone away.
using MultiBatchSink = std::function<bool(const std::string& source_id, ProgramBatch&&)>;
// Every closed programme as read (guide channel reference, times as the guide
// wrote them in RFC 3339 form), matched or not.
using ProgrammeObserver = std::function<void(const ProgramView&)>;
// (stream id, guide channel id) for every copy made.
using MatchObserver = std::function<void(const std::string& stream_id, const std::string& channel_id)>;

// The same pass over one guide for several sources at once: each programme is
// matched against all their lookups, and each source's copies go to `sink`
// under its id.
MultiParseResult parse_xmltv_multi(ByteSource& input, std::vector<MultiParseSource> sources,
    const MultiBatchSink& sink, const ParseProgressCallback& progress, const ProgrammeObserver& programme_observer,
    const MatchObserver& match_observer);

}
