/*
 * Parses an XMLTV guide in one forward pass and hands copies of its matched programmes to a sink
 * in batches. Parser turns tokenizer events into channels and a reused programme draft, while a
 * Matching class, for one source or several, resolves channel references and fills the batches. A
 * closing programme is observed, resolved, has its times converted, may wait for a missing stop,
 * and is then delivered once per target stream. The lookups take their final form when the first
 * programme closes; resolved pointers lead into them from then on, so they must not change
 * afterwards. A refused batch travels back as false and ends the pass, after which finish flushes
 * the batches still partly filled.
 */
#include "epg_streaming/xmltv_parser.h"

#include "core/log.h"
#include "epg_streaming/guide_encoding.h"
#include "core/unicode_text.h"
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
// Counts non-blank names. The first of them is also the channel's shown name, so this cap cannot
// cost a channel that name.
constexpr std::size_t MAX_DISPLAY_NAMES_PER_CHANNEL = 32;
// Once this many hashes are held, new ones are ignored, so the reported number of unmatched
// channels stops at 1,000,000.
constexpr std::size_t MAX_UNMATCHED_TRACKED = 1'000'000;
// A full cache changes no result: further references are normalised again each time they occur.
constexpr std::size_t MAX_RESOLVED_CACHE = 65'536;
// Longer references are resolved but not remembered. With the entry cap this bounds the cached key
// text to 65,536 * 512 bytes, which is 32 MiB.
constexpr std::size_t MAX_RESOLVED_KEY_BYTES = 512;
// Channels whose programme without a stop waits for the next one's start.
constexpr std::size_t MAX_OPEN_ENDED = 65'536;
// With eight names held, a ninth distinct one only makes the log line end in ", ...".
constexpr std::size_t MAX_ZONE_NAMES_NAMED = 8;
// Names are compared after this cut, so two that agree in their first 24 bytes count as one.
constexpr std::size_t MAX_ZONE_NAME_BYTES = 24;

// Icon keeps nothing itself. It takes the place of DisplayName so that text inside an icon element
// stays out of the display name.
enum class ChannelTarget : std::uint8_t { None, DisplayName, Icon };
// Says which element is being read. All three share one text buffer, and the end tag decides which
// draft field receives it.
enum class ProgramTarget : std::uint8_t { None, Title, SubTitle, Desc };
// A programme's start or stop as read: the guide's time in RFC 3339 form (or as
// written, when it is no time), or already the stored UTC text, or unreadable.
enum class TimeState : std::uint8_t { Read, Utc, Unreadable };

// The first attribute of that name whose value unescapes.
std::optional<std::string> first_attribute(std::string_view area, std::string_view wanted)
{
    AttributeReader reader(area);
    XmlAttribute attribute;
    while (reader.next(attribute)) {
        if (attribute.name != wanted)
            continue;
        std::string value;
        // A value that fails to unescape does not end the search, so a later attribute of the same
        // name can still supply one.
        if (unescape_append(attribute.raw_value, value, MAX_VALUE_BYTES))
            return value;
    }
    return std::nullopt;
}

// A channel reference to its targets: the exact key, then its normalised form.
// Misses repeat for every programme of an unmapped channel, so they are remembered.
template <typename Targets>
class CachedResolver {
public:
    using Lookup = std::unordered_map<std::string, Targets, TextHash, std::equal_to<>>;

    // Returns null when nothing matches. The result points into `lookup`, whose elements keep
    // their addresses even on a rehash, but not if the map is replaced. The cache does not record
    // which lookup it was filled from, so one resolver must serve one finished lookup.
    const Targets* resolve(const Lookup& lookup, std::string_view channel)
    {
        if (auto found = lookup.find(channel); found != lookup.end())
            return &found->second;
        // The cached pointer may be null: that is a remembered miss, returned as it is without
        // normalising the name again.
        if (auto cached = m_resolved.find(channel); cached != m_resolved.end())
            return cached->second;
        const Targets* targets = nullptr;
        if (auto found = lookup.find(normalize_channel_name(channel)); found != lookup.end())
            targets = &found->second;
        // Exact hits returned above and never get here; only normalised hits and misses use up
        // cache space.
        if (m_resolved.size() < MAX_RESOLVED_CACHE && channel.size() <= MAX_RESOLVED_KEY_BYTES)
            m_resolved.emplace(std::string(channel), targets);
        return targets;
    }

private:
    std::unordered_map<std::string, const Targets*, TextHash, std::equal_to<>> m_resolved;
};

// Appends to a batch; a full one goes to `hand_over`, which answers whether it was taken.
// A sink that only reads the batch (a spool) leaves its storage behind, and the
// next batch fills it again: a fresh 25,000-slot block per batch left the heap
// ever more fragmented over a long guide.
template <typename HandOver>
bool append_to_batch(ProgramBatch& batch, const ProgramView& program, std::string_view stream, HandOver&& hand_over)
{
    // The size is tested after the append, so the programme that fills the batch leaves with it.
    batch.push_back(program, stream);
    if (batch.size() < PROGRAM_BATCH_SIZE)
        return true;
    const bool taken = hand_over(std::move(batch));
    // The sink may have moved the contents out or only read them, and clearing brings both cases
    // to the same empty state. Without it, a sink that only reads would receive the same
    // programmes again. A refused batch is discarded here too.
    batch.clear();
    batch.reserve(PROGRAM_BATCH_SIZE);
    return taken;
}

// Matching for one source: its lookup, one batch, the unmatched channels.
class SingleMatching {
public:
    using Targets = StreamIds;

    SingleMatching(ChannelLookup lookup, bool advanced, const BatchSink& sink)
        : m_lookup(std::move(lookup))
        , m_advanced(advanced)
        , m_sink(sink)
    {
        m_batch.reserve(PROGRAM_BATCH_SIZE);
    }

    bool records_display_names() const { return m_advanced; }

    void prepare(DisplayNameIndex& index)
    {
        // Has to run before the first resolve, because it replaces the map that the resolver's
        // pointers and the matched stream views refer to.
        if (m_advanced)
            m_lookup = merge_display_name_index(std::move(m_lookup), index);
    }

    const Targets* resolve(std::string_view channel) { return m_resolver.resolve(m_lookup, channel); }

    void unmatched(std::string_view channel)
    {
        // Keeps a hash instead of the name, so a channel costs the same whatever its length. Two
        // names with equal hashes count as one, which can make the total slightly low.
        if (m_unmatched.size() < MAX_UNMATCHED_TRACKED)
            m_unmatched.insert(std::hash<std::string_view> {}(channel));
    }

    // False lets the parser convert times as soon as it reads them, since nobody asks for the
    // guide's own form.
    bool observes_programmes() const { return false; }
    void observe(const ProgramView&) { }

    // Makes one copy per stream: a programme whose channel maps to three streams adds three
    // entries, which may fall into two batches. A refusal skips the remaining streams.
    bool deliver(const ProgramView& program, const Targets& streams)
    {
        bool keep_going = true;
        for (std::size_t i = 0; i < streams.size() && keep_going; ++i) {
            const std::string& stream = streams[i];
            // Stores a view of the string inside m_lookup, not a copy, so it relies on that map
            // staying untouched after prepare.
            m_matched_streams.insert(stream);
            keep_going = append_to_batch(m_batch, program, stream, [&](ProgramBatch&& full) {
                if (m_sink(std::move(full)))
                    return true;
                log::logger("kemra::epg_streaming")->warn("Batch sink stopped, stopping parser");
                return false;
            });
        }
        return keep_going;
    }

    XmltvParseResult finish(GuidePass pass)
    {
        if (!m_batch.empty())
            (void)m_sink(std::move(m_batch));
        XmltvParseResult result;
        // Assigns only the GuidePass base of the result; the two channel counts are filled in from
        // this object's own sets.
        static_cast<GuidePass&>(result) = std::move(pass);
        result.unmatched_channels = m_unmatched.size();
        result.matched_channels = m_matched_streams.size();
        log::logger("kemra::epg_streaming")
            ->info("[EPG] Parser finished: {} programs, {} matched, {} unmatched channels, {} matched channels, "
                   "{} dropped with unreadable times",
                result.total_programs, result.matched_programs, result.unmatched_channels, result.matched_channels,
                result.dropped_programs);
        return result;
    }

private:
    ChannelLookup m_lookup;
    bool m_advanced;
    // A reference to the caller's sink, which must outlive this object.
    const BatchSink& m_sink;
    CachedResolver<StreamIds> m_resolver;
    std::unordered_set<std::uint64_t> m_unmatched;
    std::unordered_set<std::string_view> m_matched_streams;
    ProgramBatch m_batch;
};

// Matching for several sources: one lookup combined from all of theirs, a
// batch and statistics per source.
class MultiMatching {
public:
    // `source` is an index shared by m_ids, m_batches and m_stats. It follows the order in which
    // the caller listed the sources.
    struct Target {
        std::uint32_t source;
        std::string stream;
    };
    using Targets = std::vector<Target>;

    MultiMatching(std::vector<MultiParseSource> sources, const MultiBatchSink& sink,
        const ProgrammeObserver& programme_observer, const MatchObserver& match_observer)
        : m_sources(std::move(sources))
        , m_sink(sink)
        , m_programme_observer(programme_observer)
        , m_match_observer(match_observer)
        , m_batches(m_sources.size())
        , m_stats(m_sources.size())
    {
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            m_batches[i].reserve(PROGRAM_BATCH_SIZE);
            // Ids are copied out because prepare releases m_sources, while deliver and finish
            // still need them.
            m_ids.push_back(m_sources[i].source_id);
            // One source with advanced matching is enough to make the parser record names; prepare
            // then merges them only into the lookups that asked.
            m_records_names = m_records_names || m_sources[i].advanced_matching;
        }
    }

    bool records_display_names() const { return m_records_names; }

    void prepare(DisplayNameIndex& index)
    {
        for (std::size_t i = 0; i < m_sources.size(); ++i) {
            auto& source = m_sources[i];
            ChannelLookup lookup = std::move(source.lookup);
            if (source.advanced_matching)
                lookup = merge_display_name_index(std::move(lookup), index);
            for (auto& [key, streams] : lookup) {
                // Sources that share a key are joined under it in source order. If source 0 maps a
                // key to s1 and s2, and source 1 maps it to s7, the targets become (0, s1), (0,
                // s2), (1, s7).
                auto& targets = m_combined[key];
                for (auto& stream : streams)
                    targets.push_back(Target { static_cast<std::uint32_t>(i), std::move(stream) });
            }
        }
        // Swapping with an empty vector gives the storage back, which clear() would not do. The
        // lookups' contents have been moved into m_combined by now.
        std::vector<MultiParseSource>().swap(m_sources);
    }

    const Targets* resolve(std::string_view channel) { return m_resolver.resolve(m_combined, channel); }

    void unmatched(std::string_view) { }

    bool observes_programmes() const { return static_cast<bool>(m_programme_observer); }
    void observe(const ProgramView& program)
    {
        if (m_programme_observer)
            m_programme_observer(program);
    }

    // Each target goes to its own source's batch, so batches fill and leave independently of one
    // another.
    bool deliver(const ProgramView& program, const Targets& targets)
    {
        // The guide's channel, for the match observer.
        if (m_match_observer)
            m_channel.assign(program.stream_id);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const Target& target = targets[i];
            bool taken = append_to_batch(m_batches[target.source], program, target.stream, [&](ProgramBatch&& full) {
                return m_sink(m_ids[target.source], std::move(full));
            });
            // One source's refusal ends the pass for all of them. The copy at hand is not counted,
            // and the targets after it get none.
            if (!taken) {
                log::logger("kemra::epg_streaming")
                    ->warn("Batch sink stopped for source {}, stopping parser", m_ids[target.source]);
                return false;
            }
            auto& stats = m_stats[target.source];
            ++stats.matched_programs;
            stats.matched_streams.insert(target.stream);
            if (m_match_observer)
                m_match_observer(target.stream, m_channel);
        }
        return true;
    }

    MultiParseResult finish(GuidePass pass)
    {
        // Runs after a refusal as well. The refusing source's batch was cleared at that moment, so
        // what goes out here belongs to the other sources.
        for (std::size_t i = 0; i < m_batches.size(); ++i) {
            if (!m_batches[i].empty())
                (void)m_sink(m_ids[i], std::move(m_batches[i]));
        }
        MultiParseResult result;
        static_cast<GuidePass&>(result) = std::move(pass);
        // Indexing the map creates an entry for each source, so one without a match still appears,
        // with zero counts.
        for (std::size_t i = 0; i < m_stats.size(); ++i) {
            // A source named twice shares one entry.
            auto& stats = result.sources[m_ids[i]];
            stats.matched_programs += m_stats[i].matched_programs;
            // merge moves over the streams not yet present, so a stream matched under both entries
            // of a repeated source id is listed once.
            stats.matched_streams.merge(m_stats[i].matched_streams);
        }
        log::logger("kemra::epg_streaming")
            ->info("[EPG] Multi-source parser finished: {} programs, {} total matched", result.total_programs,
                result.matched_programs);
        return result;
    }

private:
    std::vector<MultiParseSource> m_sources;
    const MultiBatchSink& m_sink;
    const ProgrammeObserver& m_programme_observer;
    const MatchObserver& m_match_observer;
    std::vector<std::string> m_ids;
    bool m_records_names = false;
    std::unordered_map<std::string, Targets, TextHash, std::equal_to<>> m_combined;
    CachedResolver<Targets> m_resolver;
    std::vector<ProgramBatch> m_batches;
    std::vector<SourceMatchStats> m_stats;
    std::string m_channel;
};

// The element handling, times and missing stops of every pass; `Matching`
// decides where matched programmes go.
template <typename Matching>
class Parser {
public:
    using Targets = typename Matching::Targets;

    Parser(Matching& matching, const ParseProgressCallback& progress)
        : m_match(matching)
        , m_progress(progress)
    {
    }

    GuidePass run(ByteSource& input);

private:
    void start_element(std::string_view name, std::string_view attributes, bool empty);
    void end_element(std::string_view name);
    void text(std::string_view raw);
    void cdata(std::string_view content);
    void start_channel(std::string_view attributes);
    void end_channel();
    void start_programme(std::string_view attributes);
    void read_time(std::string_view value, std::string& out, TimeState& state);
    // False when the sink refused a batch.
    bool close_programme();
    bool place(const ProgramView& program, const Targets& targets);
    // The value unescaped (empty when it cannot be), as a view of the raw text when that needs no change.
    std::string_view attribute_value(std::string_view raw);
    bool release_open_ended();
    void log_unknown_zones() const;

    Matching& m_match;
    // Set once the first programme has closed. Until then display names are still collected and
    // nothing has been resolved.
    bool m_prepared = false;
    const ParseProgressCallback& m_progress;

    // The channel being read.
    bool m_in_channel = false;
    // Empty when the channel has no id that unescapes; end_channel then keeps nothing of the
    // channel.
    std::optional<std::string> m_channel_id;
    std::optional<std::string> m_channel_display;
    std::optional<std::string> m_channel_icon;
    std::vector<std::string> m_display_names;
    // Gathers one element's text over several events, since text and CDATA sections arrive
    // separately.
    std::string m_display_buffer;
    ChannelTarget m_channel_target = ChannelTarget::None;

    // The programme being read, in storage reused from one programme to the next.
    struct Draft {
        // The reference as the guide writes it, not normalised. Programmes without a stop are
        // paired by this exact text.
        std::string channel;
        std::string title;
        std::string start;
        std::string end;
        std::string subtitle;
        std::string description;
        // Tells an element that was present but empty from one that was missing, which an empty
        // string alone cannot do.
        bool has_subtitle = false;
        bool has_description = false;
        TimeState start_state = TimeState::Read;
        TimeState end_state = TimeState::Read;

        // Empties the strings instead of replacing them, so their storage usually serves the next
        // programme too.
        void clear()
        {
            start_state = TimeState::Read;
            end_state = TimeState::Read;
            channel.clear();
            title.clear();
            start.clear();
            end.clear();
            subtitle.clear();
            description.clear();
            has_subtitle = false;
            has_description = false;
        }
        // The view borrows the draft's strings and goes stale as soon as the draft changes.
        // Whatever must outlive the programme has to be copied, as place does.
        ProgramView view() const
        {
            return ProgramView { channel, title, start, end,
                has_subtitle ? std::optional<std::string_view>(subtitle) : std::nullopt,
                has_description ? std::optional<std::string_view>(description) : std::nullopt };
        }
    };
    bool m_in_programme = false;
    Draft m_draft;
    std::string m_program_buffer;
    std::string m_attribute_buffer;
    ProgramTarget m_program_target = ProgramTarget::None;

    DisplayNameIndex m_display_index;
    std::size_t m_channel_bytes = 0;
    bool m_channel_limit_logged = false;

    // A matched programme without a stop, by its guide channel: it ends where
    // the channel's next programme starts.
    struct OpenEnded {
        // An owning copy, because the draft is overwritten by the next programme while this one
        // waits.
        ParsedProgram program;
        // Points into the matching's lookup, not into this entry, so it remains usable after the
        // entry is erased.
        const Targets* targets;
        std::uint64_t sequence;
    };
    std::unordered_map<std::string, OpenEnded, TextHash, std::equal_to<>> m_open_ended;
    std::uint64_t m_open_sequence = 0;

    std::uint64_t m_unknown_zone_times = 0;
    std::set<std::string> m_unknown_zones;
    bool m_more_unknown_zones = false;
    GuidePass m_result;
    bool m_stopped = false;
};

// The loop ends at the end of input, at an XML error or when the sink refuses. After an XML error
// the waiting programmes are still released, so what was read before it is delivered. The result
// is moved out at the end, so a parser serves a single run.
template <typename Matching>
GuidePass Parser<Matching>::run(ByteSource& input)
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
    if (!m_result.sink_refused && !release_open_ended())
        m_result.sink_refused = true;
    // The pass stops at the first error, so a closed root means the error (if
    // any) concerned bytes after the guide's end.
    m_result.complete = reader.root_closed() && !m_result.sink_refused;
    log_unknown_zones();
    return std::move(m_result);
}

template <typename Matching>
void Parser<Matching>::start_element(std::string_view name, std::string_view attributes, bool empty)
{
    // Inside a channel only display-name and icon count. Returning for everything else keeps a
    // stray title or programme there from touching the programme state.
    if (m_in_channel) {
        if (name == "display-name" && !empty) {
            m_display_buffer.clear();
            m_channel_target = ChannelTarget::DisplayName;
        } else if (name == "icon") {
            if (!empty)
                m_channel_target = ChannelTarget::Icon;
            // Later icons are looked at only while no src has been found, so an icon without a
            // usable src does not block the next one.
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
        // Buffering starts even outside a programme; the end tag then throws the text away because
        // m_in_programme is false.
        m_program_buffer.clear();
        m_program_target = name == "title" ? ProgramTarget::Title
            : name == "sub-title"          ? ProgramTarget::SubTitle
                                           : ProgramTarget::Desc;
    }
}

template <typename Matching>
void Parser<Matching>::end_element(std::string_view name)
{
    if (m_in_channel) {
        if (name == "display-name") {
            auto trimmed = trim_unicode(m_display_buffer);
            // Blank names are skipped, so the shown name is the first with visible text. Both
            // copies are needed because `trimmed` refers to a buffer that the next display-name
            // reuses.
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
        // The last element of a kind wins: a programme with the titles "A" and "B" keeps "B". The
        // swap leaves the old title in the buffer, which is why it is cleared below.
        if (m_in_programme) {
            // Swapped, not moved: both strings keep their storage for the next programme.
            if (name == "title") {
                m_draft.title.swap(m_program_buffer);
            } else if (name == "sub-title") {
                m_draft.subtitle.swap(m_program_buffer);
                m_draft.has_subtitle = true;
            } else {
                m_draft.description.swap(m_program_buffer);
                m_draft.has_description = true;
            }
        }
        m_program_buffer.clear();
        m_program_target = ProgramTarget::None;
    } else if (name == "programme") {
        if (m_in_programme && !close_programme()) {
            m_result.sink_refused = true;
            m_stopped = true;
        }
    }
}

template <typename Matching>
void Parser<Matching>::text(std::string_view raw)
{
    if (m_in_channel && m_channel_target == ChannelTarget::DisplayName) {
        (void)unescape_append(raw, m_display_buffer, MAX_VALUE_BYTES);
    } else if (m_program_target != ProgramTarget::None) {
        (void)unescape_append(raw, m_program_buffer, MAX_VALUE_BYTES);
    }
}

// Unlike plain text, CDATA is not unescaped, because entities have no meaning inside it: "&amp;"
// there stays five characters.
template <typename Matching>
void Parser<Matching>::cdata(std::string_view content)
{
    std::string* target = nullptr;
    if (m_program_target != ProgramTarget::None)
        target = &m_program_buffer;
    else if (m_in_channel && m_channel_target == ChannelTarget::DisplayName)
        target = &m_display_buffer;
    if (!target || target->size() >= MAX_VALUE_BYTES)
        return;
    auto text = utf8_lossy(content);
    // Only the room left is filled: with 10 bytes to go before the limit, a 30-byte section adds
    // at most 10.
    target->append(utf8_prefix(text, MAX_VALUE_BYTES - target->size()));
}

template <typename Matching>
void Parser<Matching>::start_channel(std::string_view attributes)
{
    m_channel_id = first_attribute(attributes, "id");
    m_channel_display.reset();
    m_channel_icon.reset();
    m_display_names.clear();
    m_channel_target = ChannelTarget::None;
    m_in_channel = true;
}

template <typename Matching>
void Parser<Matching>::end_channel()
{
    // A channel needs both an id and a non-blank display name to be kept.
    if (m_channel_id && m_channel_display) {
        const bool record = m_match.records_display_names();
        // Estimates what the channel will hold. For a 4-byte id, one 5-byte name and no icon this
        // is 9; when names are recorded, 5 * 2 + 4 * 2 is added for the index, giving 27.
        std::size_t bytes = m_channel_id->size() + m_channel_display->size() + (m_channel_icon ? m_channel_icon->size() : 0);
        for (const auto& name : m_display_names)
            bytes += record ? name.size() * 2 + m_channel_id->size() * 2 : 0;
        if (m_channel_bytes + bytes <= MAX_CHANNEL_BYTES) {
            m_channel_bytes += bytes;
            // After prepare the index is no longer read, so names are not added to it, but the
            // channel itself still joins the result. This must come before the push_back below,
            // which moves the id away.
            if (record && !m_prepared) {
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
    // A moved-from optional still counts as holding a value, so each has to be reset explicitly.
    m_channel_id.reset();
    m_channel_display.reset();
    m_channel_icon.reset();
    m_display_names.clear();
    m_channel_target = ChannelTarget::None;
    m_in_channel = false;
}

template <typename Matching>
void Parser<Matching>::start_programme(std::string_view attributes)
{
    m_draft.clear();
    bool have_start = false, have_stop = false, have_channel = false;
    AttributeReader reader(attributes);
    XmlAttribute attribute;
    while (reader.next(attribute)) {
        // `seen` marks which of the three attributes this is, and its address later selects where
        // the value goes.
        bool* seen = attribute.name == "start" ? &have_start
            : attribute.name == "stop"         ? &have_stop
            : attribute.name == "channel"      ? &have_channel
                                               : nullptr;
        // The first attribute of a name wins, even if its value turned out empty. With start="A"
        // start="B", only "A" is read.
        if (!seen || *seen)
            continue;
        *seen = true;
        const std::string_view value = attribute_value(attribute.raw_value);
        if (seen == &have_start)
            read_time(value, m_draft.start, m_draft.start_state);
        else if (seen == &have_stop)
            read_time(value, m_draft.end, m_draft.end_state);
        else
            m_draft.channel.assign(value);
    }
    m_in_programme = true;
}

// The result refers either to `raw` or to m_attribute_buffer, which the next call overwrites, so
// it has to be used up before then.
template <typename Matching>
std::string_view Parser<Matching>::attribute_value(std::string_view raw)
{
    // Plain valid values, the usual case, skip the copy. An ampersand, bad UTF-8 or excess length
    // sends the value through unescaping.
    if (raw.size() <= MAX_VALUE_BYTES && raw.find('&') == std::string_view::npos && is_valid_utf8(raw))
        return raw;
    m_attribute_buffer.clear();
    if (!unescape_append(raw, m_attribute_buffer, MAX_VALUE_BYTES))
        m_attribute_buffer.clear();
    return m_attribute_buffer;
}

template <typename Matching>
void Parser<Matching>::read_time(std::string_view value, std::string& out, TimeState& state)
{
    // Straight to the stored form, unless an observer wants the time as the guide gave it.
    if (!m_match.observes_programmes()) {
        // Handles the forms it knows in one step. Other falls through to the general reader, and
        // its result is converted only once the programme closes and has matched.
        switch (compact_xmltv_time_to_sortable_utc(value, out)) {
        case CompactTime::Converted:
            state = TimeState::Utc;
            return;
        case CompactTime::Unreadable:
            state = TimeState::Unreadable;
            return;
        case CompactTime::Other:
            break;
        }
    }
    state = TimeState::Read;
    const std::string_view unknown_zone = read_xmltv_time_into(value, out);
    if (!unknown_zone.empty()) {
        // Counts times, not programmes: one whose start and stop both name such a zone adds two,
        // whether or not its channel matches.
        ++m_unknown_zone_times;
        // Named in a log line: printable ASCII only, and short.
        std::string name;
        for (char c : unknown_zone.substr(0, MAX_ZONE_NAME_BYTES))
            name.push_back(c >= 0x20 && c < 0x7F ? c : '?');
        if (m_unknown_zones.size() < MAX_ZONE_NAMES_NAMED)
            m_unknown_zones.insert(std::move(name));
        else if (!m_unknown_zones.contains(name))
            m_more_unknown_zones = true;
    }
}

template <typename Matching>
void Parser<Matching>::log_unknown_zones() const
{
    if (m_unknown_zone_times == 0)
        return;
    log::logger("kemra::epg_streaming")
        ->warn("[EPG] {} programme times name a time zone without a known offset and were read as UTC: {}{}",
            m_unknown_zone_times, fmt::join(m_unknown_zones, ", "),
            m_more_unknown_zones ? ", ..." : "");
}

// Runs at the end tag, when channel, times and texts are all in the draft. The total covers
// matched, unmatched and dropped programmes alike.
template <typename Matching>
bool Parser<Matching>::close_programme()
{
    m_in_programme = false;
    ++m_result.total_programs;
    // Must come before the conversion below, which rewrites the draft's times in place; the
    // observer would otherwise see UTC instead of the guide's own times.
    m_match.observe(m_draft.view());
    if (!m_prepared) {
        // Display names of channels after the first programme take no part.
        m_match.prepare(m_display_index);
        m_prepared = true;
        DisplayNameIndex().swap(m_display_index);
    }
    bool keep_going = true;
    const Targets* targets = m_match.resolve(m_draft.channel);
    if (!targets) {
        m_match.unmatched(m_draft.channel);
    } else {
        // A time that cannot be read would sort anywhere among the stored
        // ones; a stop left out (or blank) is an open end.
        // Converted where they stand: the programme is dropped when either fails.
        auto sortable = [](std::string& text, TimeState state) {
            return state == TimeState::Utc || (state == TimeState::Read && iso_time_to_sortable_utc_in_place(text));
        };
        // Tested before any conversion. A stop that was present but unreadable has another state,
        // so it drops the programme and does not leave an open end.
        const bool open_end = m_draft.end_state == TimeState::Read && m_draft.end.empty();
        if (!sortable(m_draft.start, m_draft.start_state) || (!open_end && !sortable(m_draft.end, m_draft.end_state))) {
            ++m_result.dropped_programs;
        } else {
            // Counted once here, before copies are made, however many streams the channel has.
            ++m_result.matched_programs;
            keep_going = place(m_draft.view(), *targets);
        }
    }
    // The total grows by one per call, so no multiple of the interval is skipped or reported
    // twice.
    if (m_result.total_programs % PROGRESS_INTERVAL_PROGRAMS == 0 && m_progress)
        m_progress(m_result.total_programs, m_result.matched_programs);
    return keep_going;
}

// First settles the programme waiting on the same channel, then parks or delivers this one. If one
// starting at 10:00 waits and the next starts at 11:00, the first gets the end 11:00; if the next
// starts at 09:00, its end stays empty. Both starts are sortable UTC text by now, so comparing
// strings compares times.
template <typename Matching>
bool Parser<Matching>::place(const ProgramView& program, const Targets& targets)
{
    if (!m_open_ended.empty()) {
        if (auto waiting = m_open_ended.find(program.stream_id); waiting != m_open_ended.end()) {
            ParsedProgram previous = std::move(waiting->second.program);
            const Targets& previous_targets = *waiting->second.targets;
            // Erased before delivery so that this programme can take the channel's place below.
            // The moved-out copy and the targets reference do not depend on the entry.
            m_open_ended.erase(waiting);
            // Out of time order, the next programme says nothing about the end.
            if (program.start > previous.start)
                previous.end = program.start;
            if (!m_match.deliver(previous.view(), previous_targets))
                return false;
        }
    }
    // When the waiting room is full, the programme is delivered at once with an empty end.
    if (program.end.empty() && m_open_ended.size() < MAX_OPEN_ENDED) {
        m_open_ended.emplace(
            std::string(program.stream_id), OpenEnded { ParsedProgram(program), &targets, m_open_sequence++ });
        return true;
    }
    return m_match.deliver(program, targets);
}

// Delivers what still waits at the end of the pass, with empty ends, since no later programme of
// those channels came. It stops at the first refusal and lets the rest go.
template <typename Matching>
bool Parser<Matching>::release_open_ended()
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
        if (!m_match.deliver(open.program.view(), *open.targets))
            return false;
    }
    return true;
}

template <typename Matching>
GuidePass run_pass(ByteSource& input, Matching& matching, const ParseProgressCallback& progress)
{
    // Wraps the input so that the parser reads decoded text. The wrapper must live as long as the
    // run, and its count of replaced sequences is final only afterwards.
    GuideTextSource text(input);
    Parser<Matching> parser(matching, progress);
    auto pass = parser.run(text);
    if (text.replaced() > 0)
        log::logger("kemra::epg_streaming")
            ->warn("[EPG] {} byte sequences of the guide are not valid {} and were replaced by U+FFFD", text.replaced(),
                *text.decoding());
    return pass;
}

}

XmltvParseResult parse_xmltv_stream(ByteSource& input, ChannelLookup lookup, bool advanced_matching,
    const BatchSink& sink, const ParseProgressCallback& progress)
{
    SingleMatching matching(std::move(lookup), advanced_matching, sink);
    // The argument is evaluated first, so the whole guide has been read before finish flushes the
    // last batch and takes the counts.
    return matching.finish(run_pass(input, matching, progress));
}

MultiParseResult parse_xmltv_multi(ByteSource& input, std::vector<MultiParseSource> sources,
    const MultiBatchSink& sink, const ParseProgressCallback& progress, const ProgrammeObserver& programme_observer,
    const MatchObserver& match_observer)
{
    // The sink and both observers are held by reference for the whole pass. An empty observer is
    // allowed: each call to one is guarded by a test.
    MultiMatching matching(std::move(sources), sink, programme_observer, match_observer);
    return matching.finish(run_pass(input, matching, progress));
}

}
