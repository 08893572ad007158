#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemra::epg_streaming {

// Step 1 of reading an XMLTV time, with the zone name it could not place.
struct XmltvTimeText {
    std::string iso;
    // A zone name after the time that has no known offset, so the time was
    // read as UTC; a view into the value handed in.
    std::string_view unknown_zone;
};

// "YYYYMMDDhhmmss +hhmm" to "YYYY-MM-DDThh:mm:ss+hh:mm" by moving characters.
// Shorter forms (YYYYMMDDhhmm, YYYYMMDDhh, YYYYMMDD) take zeros for what they
// leave out, and a common zone abbreviation (CET, EST, ...) stands for its
// offset; other forms pass through as described beside each step.
XmltvTimeText read_xmltv_time(std::string_view value);
// The same, written into `iso` (its storage reused); answers the unknown zone name.
std::string_view read_xmltv_time_into(std::string_view value, std::string& iso);
std::string xmltv_time_to_iso(std::string_view value);

enum class CompactTime : std::uint8_t { Other, Converted, Unreadable };

// Both steps at once for the two forms nearly every guide writes,
// "YYYYMMDDhhmmss" and "YYYYMMDDhhmmss +hhmm", giving what
// iso_time_to_sortable_utc(xmltv_time_to_iso(value)) gives: the UTC text in
// `out` (Converted) or nothing (Unreadable). Other forms are left to those two
// steps (Other), and `out` is then untouched.
CompactTime compact_xmltv_time_to_sortable_utc(std::string_view value, std::string& out);

// An RFC 3339 time (or one whose offset lacks the colon) to UTC text with
// milliseconds and "Z", so stored times sort as text; anything else unchanged.
std::string iso_time_to_utc(std::string_view value);

// The same, but nothing for a text that is not such a time or whose UTC year
// falls outside 0000-9999, where the stored form would no longer sort.
std::optional<std::string> iso_time_to_sortable_utc(std::string_view value);
// The same, written over `text` in its own storage; false leaves `text` as it was.
bool iso_time_to_sortable_utc_in_place(std::string& text);

}
