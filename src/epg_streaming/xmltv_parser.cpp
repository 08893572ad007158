#include "epg_streaming/xmltv_parser.h"

#include "core/log.h"
#include "epg_streaming/guide_encoding.h"
#include "epg_streaming/unicode_text.h"
#include "epg_streaming/xml_tokenizer.h"
#include "epg_streaming/xmltv_time.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <unordered_set>

namespace kemra::epg_streaming {

namespace {

// Every text the parser keeps (a programme's title, a display name, an
// attribute value) is cut to this size.
constexpr std::size_t MAX_VALUE_BYTES = 1 << 20;
// Bounds on what a hostile guide can make the parser hold besides one batch.
constexpr std::size_t MAX_CHANNEL_BYTES = 64 << 20;
constexpr std::size_t MAX_DISPLAY_NAMES_PER_CHANNEL = 32;
constexpr std::size_t MAX_UNMATCHED_TRACKED = 1'000'000;
constexpr std::size_t MAX_RESOLVED_CACHE = 65'536;
constexpr std::size_t MAX_RESOLVED_KEY_BYTES = 512;
// Channels whose programme without a stop waits for the next one's start.
constexpr std::size_t MAX_OPEN_ENDED = 65'536;
constexpr std::size_t MAX_ZONE_NAMES_NAMED = 8;
constexpr std::size_t MAX_ZONE_NAME_BYTES = 24;

enum class ChannelTarget : std::uint8_t { None, DisplayName, Icon };
enum class ProgramTarget : std::uint8_t { None, Title, SubTitle, Desc };

// The first attribute of that name whose value unescapes.
std::optional<std::string> first_attribute(std::string_view area, std::string_view wanted)
{
    AttributeReader reader(area);
    XmlAttribute attribute;
    while (reader.next(attribute)) {
        if (attribute.name != wanted)
            continue;
        std::string value;
        if (unescape_append(attribute.raw_value, value, MAX_VALUE_BYTES))
            return value;
    }
    return std::nullopt;
}

class Parser {
public:
    Parser(ChannelLookup lookup, bool advanced_matching, const BatchSink& sink, const ParseProgressCallback& progress)
        : m_lookup(std::move(lookup))
        , m_advanced(advanced_matching)
        , m_sink(sink)
        , m_progress(progress)
    {
        m_batch.reserve(PROGRAM_BATCH_SIZE);
    }

    XmltvParseResult run(ByteSource& input);

private:
    void start_element(std::string_view name, std::string_view attributes, bool empty);
    void end_element(std::string_view name);
    void text(std::string_view raw);
    void cdata(std::string_view content);
    void start_channel(std::string_view attributes);
    void end_channel();
    void start_programme(std::string_view attributes);
    std::string read_time(std::string_view value);
    // False when the sink refused a batch.
    bool close_programme();
    bool place(ParsedProgram program, const StreamIds& streams);
    bool deliver(ParsedProgram program, const StreamIds& streams);
    bool release_open_ended();
    void log_unknown_zones() const;
    bool append(ParsedProgram program);
    const StreamIds* resolve(std::string_view channel);

    ChannelLookup m_lookup;
    bool m_advanced;
    bool m_merged = false;
    const BatchSink& m_sink;
    const ParseProgressCallback& m_progress;

    // The channel being read.
    bool m_in_channel = false;
    std::optional<std::string> m_channel_id;
    std::optional<std::string> m_channel_display;
    std::optional<std::string> m_channel_icon;
    std::vector<std::string> m_display_names;
    std::string m_display_buffer;
    ChannelTarget m_channel_target = ChannelTarget::None;

    // The programme being read.
    std::optional<ParsedProgram> m_program;
    std::string m_program_buffer;
    ProgramTarget m_program_target = ProgramTarget::None;

    DisplayNameIndex m_display_index;
    std::size_t m_channel_bytes = 0;
    bool m_channel_limit_logged = false;
    std::unordered_map<std::string, const StreamIds*, TextHash, std::equal_to<>> m_resolved;
    std::unordered_set<std::uint64_t> m_unmatched;
    std::unordered_set<std::string_view> m_matched_streams;

    // A matched programme without a stop, by its guide channel: it ends where
    // the channel's next programme starts.
    struct OpenEnded {
        ParsedProgram program;
        const StreamIds* streams;
        std::uint64_t sequence;
    };
    std::unordered_map<std::string, OpenEnded, TextHash, std::equal_to<>> m_open_ended;
    std::uint64_t m_open_sequence = 0;

    std::uint64_t m_unknown_zone_times = 0;
    std::set<std::string> m_unknown_zones;
    bool m_more_unknown_zones = false;
    ProgramBatch m_batch;
    XmltvParseResult m_result;
    bool m_stopped = false;
};

XmltvParseResult Parser::run(ByteSource& input)
{
    auto log = log::logger("kemra::epg_streaming");
    XmlTokenizer reader(input);
    while (!m_stopped) {
        const XmlEvent& event = reader.next();
        switch (event.kind) {
        case XmlEventKind::Start:
            start_element(local_name(event.name), event.attributes, false);
            break;
        case XmlEventKind::Empty:
            start_element(local_name(event.name), event.attributes, true);
            break;
        case XmlEventKind::End:
            end_element(local_name(event.name));
            break;
        case XmlEventKind::Text:
            text(event.text);
            break;
        case XmlEventKind::CData:
            cdata(event.text);
            break;
        case XmlEventKind::Eof:
            m_stopped = true;
            break;
        case XmlEventKind::Error:
            log->warn("XML parse error: {}", reader.error());
            m_result.xml_error = reader.error();
            m_stopped = true;
            break;
        }
    }
    // The last programme of a channel without a stop keeps an open end; a
    // consumer that has gone away takes nothing more.
    if (!m_result.sink_refused)
        (void)release_open_ended();
    // The pass stops at the first error, so a closed root means the error (if
    // any) concerned bytes after the guide's end.
    m_result.complete = reader.root_closed() && !m_result.sink_refused;

    if (!m_batch.empty())
        (void)m_sink(std::move(m_batch));
    m_result.unmatched_channels = m_unmatched.size();
    m_result.matched_channels = m_matched_streams.size();
    log_unknown_zones();
    log->info("[EPG] Parser finished: {} programs, {} matched, {} unmatched channels, {} matched channels, "
              "{} dropped with unreadable times",
        m_result.total_programs, m_result.matched_programs, m_result.unmatched_channels, m_result.matched_channels,
        m_result.dropped_programs);
    return std::move(m_result);
}

void Parser::start_element(std::string_view name, std::string_view attributes, bool empty)
{
    if (m_in_channel) {
        if (name == "display-name" && !empty) {
            m_display_buffer.clear();
            m_channel_target = ChannelTarget::DisplayName;
        } else if (name == "icon") {
            if (!empty)
                m_channel_target = ChannelTarget::Icon;
            if (!m_channel_icon)
                m_channel_icon = first_attribute(attributes, "src");
        }
        return;
    }
    if (empty)
        return; // a self-closing channel or programme carries nothing to keep
    if (name == "channel") {
        start_channel(attributes);
    } else if (name == "programme") {
        start_programme(attributes);
    } else if (name == "title" || name == "sub-title" || name == "desc") {
        m_program_buffer.clear();
        m_program_target = name == "title" ? ProgramTarget::Title
            : name == "sub-title"          ? ProgramTarget::SubTitle
                                           : ProgramTarget::Desc;
    }
}

void Parser::end_element(std::string_view name)
{
    if (m_in_channel) {
        if (name == "display-name") {
            auto trimmed = trim_unicode(m_display_buffer);
            if (!trimmed.empty() && m_display_names.size() < MAX_DISPLAY_NAMES_PER_CHANNEL) {
                if (!m_channel_display)
                    m_channel_display = std::string(trimmed);
                m_display_names.emplace_back(trimmed);
            }
            m_channel_target = ChannelTarget::None;
        } else if (name == "icon") {
            m_channel_target = ChannelTarget::None;
        } else if (name == "channel") {
            end_channel();
        }
        return;
    }
    if (name == "title" || name == "sub-title" || name == "desc") {
        if (m_program) {
            if (name == "title")
                m_program->title = std::move(m_program_buffer);
            else if (name == "sub-title")
                m_program->subtitle = std::move(m_program_buffer);
            else
                m_program->description = std::move(m_program_buffer);
        }
        m_program_buffer.clear();
        m_program_target = ProgramTarget::None;
    } else if (name == "programme") {
        if (m_program && !close_programme())
            m_stopped = true;
    }
}

void Parser::text(std::string_view raw)
{
    if (m_in_channel && m_channel_target == ChannelTarget::DisplayName) {
        (void)unescape_append(raw, m_display_buffer, MAX_VALUE_BYTES);
    } else if (m_program_target != ProgramTarget::None) {
        (void)unescape_append(raw, m_program_buffer, MAX_VALUE_BYTES);
    }
}

void Parser::cdata(std::string_view content)
{
    std::string* target = nullptr;
    if (m_program_target != ProgramTarget::None)
        target = &m_program_buffer;
    else if (m_in_channel && m_channel_target == ChannelTarget::DisplayName)
        target = &m_display_buffer;
    if (!target || target->size() >= MAX_VALUE_BYTES)
        return;
    auto text = utf8_lossy(content);
    target->append(utf8_prefix(text, MAX_VALUE_BYTES - target->size()));
}

void Parser::start_channel(std::string_view attributes)
{
    m_channel_id = first_attribute(attributes, "id");
    m_channel_display.reset();
    m_channel_icon.reset();
    m_display_names.clear();
    m_channel_target = ChannelTarget::None;
    m_in_channel = true;
}

void Parser::end_channel()
{
    if (m_channel_id && m_channel_display) {
        std::size_t bytes = m_channel_id->size() + m_channel_display->size() + (m_channel_icon ? m_channel_icon->size() : 0);
        for (const auto& name : m_display_names)
            bytes += m_advanced ? name.size() * 2 + m_channel_id->size() * 2 : 0;
        if (m_channel_bytes + bytes <= MAX_CHANNEL_BYTES) {
            m_channel_bytes += bytes;
            if (m_advanced) {
                for (const auto& name : m_display_names)
                    record_channel_display_names(m_display_index, name, *m_channel_id);
            }
            m_result.channels.push_back(
                ParsedChannel { std::move(*m_channel_id), std::move(*m_channel_display), std::move(m_channel_icon) });
        } else if (!m_channel_limit_logged) {
            m_channel_limit_logged = true;
            log::logger("kemra::epg_streaming")
                ->warn("[EPG] Guide channels exceed {} bytes; further channels are ignored", MAX_CHANNEL_BYTES);
        }
    }
    m_channel_id.reset();
    m_channel_display.reset();
    m_channel_icon.reset();
    m_display_names.clear();
    m_channel_target = ChannelTarget::None;
    m_in_channel = false;
}

void Parser::start_programme(std::string_view attributes)
{
    ParsedProgram program;
    bool have_start = false, have_stop = false, have_channel = false;
    AttributeReader reader(attributes);
    XmlAttribute attribute;
    while (reader.next(attribute)) {
        bool* seen = attribute.name == "start" ? &have_start
            : attribute.name == "stop"         ? &have_stop
            : attribute.name == "channel"      ? &have_channel
                                               : nullptr;
        if (!seen || *seen)
            continue;
        *seen = true;
        std::string value;
        if (!unescape_append(attribute.raw_value, value, MAX_VALUE_BYTES))
            value.clear();
        if (seen == &have_start)
            program.start = read_time(value);
        else if (seen == &have_stop)
            program.end = read_time(value);
        else
            program.stream_id = std::move(value);
    }
    m_program = std::move(program);
}

std::string Parser::read_time(std::string_view value)
{
    auto time = read_xmltv_time(value);
    if (!time.unknown_zone.empty()) {
        ++m_unknown_zone_times;
        // Named in a log line: printable ASCII only, and short.
        std::string name;
        for (char c : time.unknown_zone.substr(0, MAX_ZONE_NAME_BYTES))
            name.push_back(c >= 0x20 && c < 0x7F ? c : '?');
        if (m_unknown_zones.size() < MAX_ZONE_NAMES_NAMED)
            m_unknown_zones.insert(std::move(name));
        else if (!m_unknown_zones.contains(name))
            m_more_unknown_zones = true;
    }
    return std::move(time.iso);
}

void Parser::log_unknown_zones() const
{
    if (m_unknown_zone_times == 0)
        return;
    log::logger("kemra::epg_streaming")
        ->warn("[EPG] {} programme times name a time zone without a known offset and were read as UTC: {}{}",
            m_unknown_zone_times, fmt::join(m_unknown_zones, ", "),
            m_more_unknown_zones ? ", ..." : "");
}

const StreamIds* Parser::resolve(std::string_view channel)
{
    if (auto found = m_lookup.find(channel); found != m_lookup.end())
        return &found->second;
    // Misses repeat for every programme of an unmapped channel: remember them.
    if (auto cached = m_resolved.find(channel); cached != m_resolved.end())
        return cached->second;
    const StreamIds* ids = lookup_epg_channel(m_lookup, channel);
    if (m_resolved.size() < MAX_RESOLVED_CACHE && channel.size() <= MAX_RESOLVED_KEY_BYTES)
        m_resolved.emplace(std::string(channel), ids);
    return ids;
}

bool Parser::close_programme()
{
    ParsedProgram program = std::move(*m_program);
    m_program.reset();
    ++m_result.total_programs;
    if (m_advanced && !m_merged) {
        m_lookup = merge_display_name_index(std::move(m_lookup), m_display_index);
        m_merged = true;
        DisplayNameIndex().swap(m_display_index);
    }
    bool keep_going = true;
    const StreamIds* streams = resolve(program.stream_id);
    if (!streams) {
        if (m_unmatched.size() < MAX_UNMATCHED_TRACKED)
            m_unmatched.insert(std::hash<std::string_view> {}(program.stream_id));
    } else {
        // A time that cannot be read would sort anywhere among the stored
        // ones; a stop left out (or blank) is an open end.
        auto start = iso_time_to_sortable_utc(program.start);
        std::optional<std::string> end;
        if (!program.end.empty())
            end = iso_time_to_sortable_utc(program.end);
        if (!start || (!program.end.empty() && !end)) {
            ++m_result.dropped_programs;
        } else {
            ++m_result.matched_programs;
            program.start = std::move(*start);
            program.end = end ? std::move(*end) : std::string();
            keep_going = place(std::move(program), *streams);
        }
    }
    if (m_result.total_programs % PROGRESS_INTERVAL_PROGRAMS == 0 && m_progress)
        m_progress(m_result.total_programs, m_result.matched_programs);
    return keep_going;
}

bool Parser::place(ParsedProgram program, const StreamIds& streams)
{
    if (!m_open_ended.empty()) {
        if (auto waiting = m_open_ended.find(program.stream_id); waiting != m_open_ended.end()) {
            ParsedProgram previous = std::move(waiting->second.program);
            const StreamIds& previous_streams = *waiting->second.streams;
            m_open_ended.erase(waiting);
            // Out of time order, the next programme says nothing about the end.
            if (program.start > previous.start)
                previous.end = program.start;
            if (!deliver(std::move(previous), previous_streams))
                return false;
        }
    }
    if (program.end.empty() && m_open_ended.size() < MAX_OPEN_ENDED) {
        std::string channel = program.stream_id;
        m_open_ended.emplace(std::move(channel), OpenEnded { std::move(program), &streams, m_open_sequence++ });
        return true;
    }
    return deliver(std::move(program), streams);
}

bool Parser::deliver(ParsedProgram program, const StreamIds& streams)
{
    bool keep_going = true;
    for (std::size_t i = 0; i < streams.size() && keep_going; ++i) {
        const std::string& stream = streams[i];
        m_matched_streams.insert(stream);
        if (i + 1 == streams.size()) {
            program.stream_id = stream;
            keep_going = append(std::move(program));
        } else {
            ParsedProgram copy = program;
            copy.stream_id = stream;
            keep_going = append(std::move(copy));
        }
    }
    return keep_going;
}

bool Parser::release_open_ended()
{
    std::vector<OpenEnded> waiting;
    waiting.reserve(m_open_ended.size());
    for (auto& [channel, open] : m_open_ended)
        waiting.push_back(std::move(open));
    m_open_ended.clear();
    // In the order they were read, so that the batches do not depend on the map's.
    std::sort(waiting.begin(), waiting.end(),
        [](const OpenEnded& a, const OpenEnded& b) { return a.sequence < b.sequence; });
    for (auto& open : waiting) {
        if (!deliver(std::move(open.program), *open.streams))
            return false;
    }
    return true;
}

bool Parser::append(ParsedProgram program)
{
    m_batch.push_back(std::move(program));
    if (m_batch.size() < PROGRAM_BATCH_SIZE)
        return true;
    ProgramBatch full;
    full.swap(m_batch);
    m_batch.reserve(PROGRAM_BATCH_SIZE);
    if (m_sink(std::move(full)))
        return true;
    log::logger("kemra::epg_streaming")->warn("Batch sink stopped, stopping parser");
    m_result.sink_refused = true;
    return false;
}

}

XmltvParseResult parse_xmltv_stream(ByteSource& input, ChannelLookup lookup, bool advanced_matching,
    const BatchSink& sink, const ParseProgressCallback& progress)
{
    GuideTextSource text(input);
    Parser parser(std::move(lookup), advanced_matching, sink, progress);
    auto result = parser.run(text);
    if (text.replaced() > 0)
        log::logger("kemra::epg_streaming")
            ->warn("[EPG] {} byte sequences of the guide are not valid {} and were replaced by U+FFFD", text.replaced(),
                *text.decoding());
    return result;
}

}
