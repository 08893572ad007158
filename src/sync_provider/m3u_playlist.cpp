/*
 * Turns the text of an M3U playlist into categories and entries, and entries into database channel
 * rows. Parser::run walks the lines once through LineReader and holds an #EXTINF line back until a
 * stream URL completes it; header lines set catch-up defaults for the entries after them. Entries
 * keep views instead of copies, so the playlist text has to stay alive and unchanged until the
 * last fill_channel call, which builds the owned strings one row at a time.
 */
#include "sync_provider/m3u_playlist.h"

#include "core/json.h"
#include "sync_provider/m3u_ids.h"
#include "sync_provider/unicode.h"

#include <array>
#include <utility>
#include <unordered_map>

namespace kemra::sync_provider {

namespace {

// Attribute names and the aliases providers use for them, in order of precedence.
constexpr std::array<std::string_view, 1> TVG_ID = { "tvg-id" };
constexpr std::array<std::string_view, 1> TVG_NAME = { "tvg-name" };
constexpr std::array<std::string_view, 3> LOGO = { "tvg-logo", "tvg-icon", "logo" };
constexpr std::array<std::string_view, 2> GROUP = { "group-title", "group" };
constexpr std::array<std::string_view, 3> CHANNEL_NUMBER = { "tvg-chno", "tvg-ch", "channel-id" };
constexpr std::array<std::string_view, 3> CATCHUP_TYPE = { "catchup", "catchup-type", "catchup-mode" };
constexpr std::array<std::string_view, 2> CATCHUP_SOURCE = { "catchup-source", "catchup-url" };
// Some providers say tvg-rec or catchup-range for the number of days kept.
constexpr std::array<std::string_view, 3> CATCHUP_DAYS = { "catchup-days", "catchup-days-max", "catchup-range" };
constexpr std::array<std::string_view, 2> SHIFT = { "timeshift", "tvg-shift" };
constexpr std::array<std::string_view, 2> GUIDE_URL = { "url-tvg", "x-tvg-url" };

constexpr std::string_view UNCATEGORIZED = "Uncategorized";
constexpr std::string_view EXTGRP = "#EXTGRP:";
constexpr std::string_view SHIFT_TYPE = "shift";

// With is_transparent here and std::equal_to<> in the maps, find() takes a string_view directly
// and a lookup builds no std::string. The standard guarantees that a string and a view of the same
// characters hash alike.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

bool is_stream_url(std::string_view line)
{
    return line.starts_with("http://") || line.starts_with("https://") || line.starts_with("rtmp://");
}

// Splits at line feeds and at carriage returns (CRLF counts once). Remembers
// the next break of each kind so a file without one kind is still one pass.
class LineReader {
public:
    explicit LineReader(std::string_view text)
        : m_text(text)
        , m_next_lf(text.find('\n'))
        , m_next_cr(text.find('\r'))
    {
    }

    bool next(std::string_view& line)
    {
        if (m_at >= m_text.size())
            return false;
        // A remembered break is searched for again only once the reader has passed it; npos is
        // kept, so an absent kind is looked for just once.
        if (m_next_lf != std::string_view::npos && m_next_lf < m_at)
            m_next_lf = m_text.find('\n', m_at);
        if (m_next_cr != std::string_view::npos && m_next_cr < m_at)
            m_next_cr = m_text.find('\r', m_at);
        auto end = std::min(m_next_lf, m_next_cr);
        if (end == std::string_view::npos) {
            line = m_text.substr(m_at);
            m_at = m_text.size();
            return true;
        }
        line = m_text.substr(m_at, end - m_at);
        m_at = end + 1;
        // For "a\r\nb" the carriage return at 1 ends the line "a"; the line feed at 2 is skipped
        // so that no empty line follows, and reading goes on at 3.
        if (m_text[end] == '\r' && m_at < m_text.size() && m_text[m_at] == '\n')
            ++m_at;
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    std::size_t m_next_lf;
    std::size_t m_next_cr;
};

class Parser {
public:
    Parser(std::string_view source_id)
        : m_source_id(source_id)
    {
    }

    M3uPlaylist run(std::string_view text)
    {
        // At most one entry per EXTINF line: reserving that many spares the regrowth.
        std::size_t expected = 0;
        for (auto at = text.find("#EXTINF:"); at != std::string_view::npos; at = text.find("#EXTINF:", at + 8))
            ++expected;
        m_playlist.entries.reserve(expected);
        m_playlist.used_ids.reserve(expected);
        LineReader lines(text);
        std::string_view raw;
        std::string_view pending;
        bool has_pending = false;
        // The group of an #EXTGRP line: one between the entry and its URL, or
        // one directly before the entry's line (blank lines aside).
        std::string_view pending_group;
        std::string_view leading_group;
        while (lines.next(raw)) {
            auto line = trim(raw);
            if (line.empty())
                continue;
            // Taking the group out at each non-blank line limits it to the very next one; only the
            // #EXTGRP branch below sets it again.
            auto leading = std::exchange(leading_group, {});
            if (line.starts_with("#EXTM3U")) {
                m_playlist.has_playlist_lines = true;
                header(line);
                continue;
            }
            if (line.starts_with("#EXTINF:")) {
                m_playlist.has_playlist_lines = true;
                pending = line;
                has_pending = true;
                pending_group = leading;
                continue;
            }
            if (line.starts_with(EXTGRP)) {
                leading_group = trim(line.substr(EXTGRP.size()));
                // The group serves an entry already waiting for its URL, and also stays in
                // leading_group in case another #EXTINF line comes next. An empty #EXTGRP leaves
                // the waiting entry's group alone.
                if (has_pending && !leading_group.empty())
                    pending_group = leading_group;
                continue;
            }
            // Other directives may stand between an entry and its URL, so they leave the pending
            // entry in place.
            if (line.front() == '#')
                continue;
            if (has_pending && is_stream_url(line))
                entry(pending, line, pending_group);
            // Cleared whether or not the line was a stream URL: a second URL under the same
            // #EXTINF yields no entry.
            has_pending = false;
            pending_group = {};
        }
        // A member is not moved implicitly on return, and M3uPlaylist cannot be copied. The move
        // leaves the parser spent, so each Parser serves one run.
        return std::move(m_playlist);
    }

private:
    // Sets the defaults for the entries that follow. An attribute that reads as empty leaves an
    // earlier header's value in place, and so does a day count of zero or less.
    void header(std::string_view line)
    {
        m_attributes.assign(line);
        if (auto guide = m_attributes.get(GUIDE_URL); !guide.empty())
            m_playlist.epg_url = std::string(guide);
        if (auto type = m_attributes.get(CATCHUP_TYPE); !type.empty())
            m_default_type = type;
        if (auto days = parse_int32(m_attributes.get(CATCHUP_DAYS)); days && *days > 0)
            m_default_days = days;
        if (auto source = m_attributes.get(CATCHUP_SOURCE); !source.empty())
            m_default_source = source;
        // Comes after the type lookup so that an explicit catch-up type wins; a positive shift
        // merely implies the type "shift".
        if (auto shift = parse_int32(m_attributes.get(SHIFT)); !m_default_type && shift && *shift > 0)
            m_default_type = SHIFT_TYPE;
    }

    void entry(std::string_view line, std::string_view url, std::string_view directive_group)
    {
        // Counts from 1, which leaves 0 free to mean "not numbered". The third entry gets
        // provider_order 2 and, if its line has no comma, the name "Channel 3".
        auto n = static_cast<std::uint32_t>(m_playlist.entries.size() + 1);
        m_attributes.assign(line);
        M3uEntry entry;
        entry.provider_order = n - 1;
        entry.url = url;
        entry.tvg_id = m_attributes.get(TVG_ID);
        entry.logo = m_attributes.get(LOGO);
        entry.channel_num = parse_int32(m_attributes.get(CHANNEL_NUMBER));

        if (auto type = m_attributes.get(CATCHUP_TYPE); !type.empty())
            entry.catchup_type = type;
        else if (!m_attributes.get(SHIFT).empty())
            entry.catchup_type = SHIFT_TYPE;
        else
            entry.catchup_type = m_default_type;
        auto source = m_attributes.get(CATCHUP_SOURCE);
        entry.catchup_source = source.empty() ? m_default_source : std::optional(source);
        auto days = parse_int32(m_attributes.get(CATCHUP_DAYS));
        entry.catchup_days = days ? days : m_default_days;

        auto comma = line.rfind(',');
        if (comma == std::string_view::npos) {
            entry.numbered_name = n;
        } else {
            entry.name = trim(line.substr(comma + 1));
            if (entry.name.empty())
                entry.name = m_attributes.get(TVG_NAME);
        }

        // Needs entry.tvg_id to be set already. The id is a view into used_ids and survives later
        // inserts, because an unordered_set does not move its elements when it rehashes.
        entry.stream_id = m3u_channel_id_in(m_source_id, entry.tvg_id, url, m_playlist.used_ids, &m_suffixes);
        auto group = m_attributes.get(GROUP);
        // The entry's own group attribute wins over #EXTGRP; an entry with neither goes to
        // "Uncategorized".
        if (group.empty())
            group = directive_group;
        entry.category = category_for(group.empty() ? UNCATEGORIZED : group);
        entry.xtream_stream_id = xtream_stream_id_from_url(url);
        m_playlist.entries.push_back(entry);
    }

    // Returns the index of the group's category and creates it on first sight: "News", "Sport",
    // "News" give 0, 1, 0 when the two ids differ. Looking up the group text first spares
    // computing the id again.
    std::uint32_t category_for(std::string_view group)
    {
        if (auto known = m_by_group.find(group); known != m_by_group.end())
            return known->second;
        auto id = m3u_category_id(m_source_id, group);
        std::uint32_t index = 0;
        // Should two group texts lead to the same id, they share one category, which keeps the
        // name seen first.
        if (auto known = m_by_id.find(id); known != m_by_id.end()) {
            index = known->second;
        } else {
            // The index is the size before the push. category_lists has to grow in step, since
            // fill_channel uses the same index there.
            index = static_cast<std::uint32_t>(m_playlist.categories.size());
            db_bulk_ops::BulkCategory category;
            category.category_id = id;
            category.source_id = std::string(m_source_id);
            category.category_name = std::string(group);
            category.display_order = static_cast<std::int32_t>(index);
            m_playlist.categories.push_back(std::move(category));
            m_playlist.category_lists.push_back(Json::array({ id }).dump());
            m_by_id.emplace(std::move(id), index);
        }
        m_by_group.emplace(std::string(group), index);
        return index;
    }

    std::string_view m_source_id;
    M3uPlaylist m_playlist;
    AttributeLine m_attributes;
    SuffixCounters m_suffixes;
    std::optional<std::string_view> m_default_type;
    std::optional<std::string_view> m_default_source;
    std::optional<std::int32_t> m_default_days;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> m_by_group;
    std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> m_by_id;
};

void assign(std::optional<std::string>& field, std::optional<std::string_view> value)
{
    if (value)
        field.emplace().assign(*value);
    else
        field.reset();
}

}

// The record may still hold the previous row, so fields an entry has no value for are reset, not
// skipped. index must be below entries.size().
void M3uPlaylist::fill_channel(std::size_t index, std::string_view source_id, db_bulk_ops::BulkChannel& row) const
{
    const auto& entry = entries[index];
    row.stream_id.assign(entry.stream_id);
    row.source_id.assign(source_id);
    row.category_ids.emplace().assign(category_lists[entry.category]);
    if (entry.numbered_name)
        row.name = "Channel " + std::to_string(entry.numbered_name);
    else
        row.name.assign(entry.name);
    row.channel_num = entry.channel_num;
    row.is_favorite.reset();
    row.enabled.reset();
    row.stream_type.emplace().assign("live");
    row.stream_icon.emplace().assign(entry.logo);
    row.epg_channel_id.emplace().assign(entry.tvg_id);
    row.added.reset();
    row.custom_sid.reset();
    // Any one catch-up detail, even one inherited from the header, marks the channel as having an
    // archive.
    row.tv_archive = entry.catchup_type || entry.catchup_source || entry.catchup_days ? 1 : 0;
    row.direct_source.reset();
    row.direct_url.emplace().assign(entry.url);
    row.xmltv_id.reset();
    row.series_no.reset();
    row.live = 1;
    row.provider_order = static_cast<std::int32_t>(entry.provider_order);
    row.is_adult.reset();
    assign(row.xtream_stream_id, entry.xtream_stream_id);
    row.tv_archive_duration.reset();
    assign(row.catchup_type, entry.catchup_type);
    assign(row.catchup_source, entry.catchup_source);
    row.catchup_days = entry.catchup_days;
}

M3uPlaylist parse_m3u(std::string_view text, std::string_view source_id)
{
    return Parser(source_id).run(text);
}

}
