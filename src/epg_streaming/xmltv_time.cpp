/*
 * Guide times become UTC text in two steps. The first, read_xmltv_time_into, only moves characters
 * into an ISO layout, filling out shortened forms and swapping a zone name for its offset; it does
 * not check that the fields are digits or in range. The second parses that layout into an Instant,
 * shifts it to UTC in to_utc and writes the text; here bad values are refused or, in
 * iso_time_to_utc, passed through. compact_xmltv_time_to_sortable_utc does both steps in one pass
 * with its own range checks, which must stay in line with those in parse_time.
 */
#include "epg_streaming/xmltv_time.h"

#include "core/unicode_text.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

namespace kemra::epg_streaming {

namespace {

constexpr std::size_t COMPACT_LENGTH = 14; // YYYYMMDDhhmmss

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Minutes are counted east of UTC, so EST is -300. Names must be entered in capitals, because the
// lookup raises only the guide's text to upper case.
struct ZoneOffset {
    std::string_view name;
    int minutes;
};

// Abbreviations that name one offset wherever guides use them. IST (India,
// Ireland, Israel) and other names shared by several zones are not here: a
// guess would put whole guides hours off.
constexpr ZoneOffset ZONE_OFFSETS[] = {
    { "UTC", 0 }, { "GMT", 0 }, { "Z", 0 }, { "BST", 60 }, { "WET", 0 }, { "WEST", 60 }, { "CET", 60 },
    { "CEST", 120 }, { "EET", 120 }, { "EEST", 180 }, { "MSK", 180 }, { "EST", -300 }, { "EDT", -240 },
    { "CST", -360 }, { "CDT", -300 }, { "MST", -420 }, { "MDT", -360 }, { "PST", -480 }, { "PDT", -420 },
    { "AEST", 600 }, { "AEDT", 660 }, { "JST", 540 },
};

// Only `a` is folded to upper case; `b` has to be in capitals already, or a lower-case letter in
// it never matches.
bool equals_ascii_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

std::optional<int> zone_offset(std::string_view name)
{
    for (const auto& zone : ZONE_OFFSETS) {
        if (equals_ascii_nocase(name, zone.name))
            return zone.minutes;
    }
    return std::nullopt;
}

std::string offset_text(int minutes)
{
    if (minutes == 0)
        return "Z";
    // Splitting the magnitude keeps the sign out of the remainder: -300 gives 5 and 0, written
    // "-05:00".
    int magnitude = minutes < 0 ? -minutes : minutes;
    return fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

// The offset after the first 14 bytes: the first sign with four digits, else
// a known zone name, else UTC (noting the name in `unknown_zone`).
std::string offset_of(std::string_view text, std::string_view& unknown_zone)
{
    if (text.size() == COMPACT_LENGTH)
        return "Z";
    // The search starts after the 14 time bytes and skips whatever stands before the sign, so a
    // numeric offset wins over a zone name written in front of it.
    auto sign = text.find_first_of("+-", COMPACT_LENGTH);
    if (sign == std::string_view::npos) {
        auto name = trim_unicode(text.substr(COMPACT_LENGTH));
        if (auto minutes = zone_offset(name))
            return offset_text(*minutes);
        // Blanks alone after the time leave an empty name here, which the caller takes as no
        // unknown zone at all.
        unknown_zone = name;
        return "Z";
    }
    if (text.size() - sign < 5)
        return "Z";
    auto digits = text.substr(sign + 1, 4);
    for (char c : digits) {
        if (!is_digit(c))
            return "Z";
    }
    std::string offset;
    offset.reserve(6);
    offset.append(1, text[sign]).append(digits.substr(0, 2)).append(1, ':').append(digits.substr(2, 2));
    return offset;
}

// A time given to the day, hour or minute only ("some initial substring" of
// the full form): the count of its leading digits when it is one of those and
// ends there, at a blank or at an offset's sign.
std::size_t shortened_digits(std::string_view text)
{
    std::size_t count = 0;
    while (count < text.size() && count <= COMPACT_LENGTH && is_digit(text[count]))
        ++count;
    // A full 14-digit time also answers 0 and so gets no padding. The loop above may count one
    // digit past 14, which keeps a longer run of digits from passing as a full time.
    if (count != 8 && count != 10 && count != 12)
        return 0;
    if (count < text.size() && !is_blank(text[count]) && text[count] != '+' && text[count] != '-')
        return 0;
    return count;
}

// Wall-clock fields as written in the guide, with the offset still to be subtracted: 12:00 at
// offset_minutes 60 is 11:00 UTC.
struct Instant {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
    unsigned millisecond;
    int offset_minutes;
};

// Reads exactly `count` digits at `pos`.
std::optional<unsigned> digits(std::string_view text, std::size_t& pos, std::size_t count)
{
    // `pos` moves only when all the digits were read, so a failed read leaves it where it was.
    if (pos + count > text.size())
        return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (!is_digit(c))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos += count;
    return value;
}

bool expect(std::string_view text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

bool is_leap(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned days_in_month(std::int64_t year, unsigned month)
{
    // The month is used as an index, so callers must have checked that it is 1 to 12 before they
    // call.
    static constexpr unsigned DAYS[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && is_leap(year) ? 29 : DAYS[month - 1];
}

// `allow_rfc3339`: fraction, "Z" and "hh:mm" offsets (RFC 3339); otherwise the
// fallback pattern %Y-%m-%dT%H:%M:%S%z, whose offset may also lack the colon.
std::optional<Instant> parse_time(std::string_view text, bool rfc3339)
{
    std::size_t pos = 0;
    Instant out {};
    auto year = digits(text, pos, 4);
    if (!year || !expect(text, pos, '-'))
        return std::nullopt;
    auto month = digits(text, pos, 2);
    if (!month || !expect(text, pos, '-'))
        return std::nullopt;
    auto day = digits(text, pos, 2);
    if (!day || pos >= text.size())
        return std::nullopt;
    char separator = text[pos++];
    if (!(separator == 'T' || (rfc3339 && (separator == 't' || separator == ' '))))
        return std::nullopt;
    auto hour = digits(text, pos, 2);
    if (!hour || !expect(text, pos, ':'))
        return std::nullopt;
    auto minute = digits(text, pos, 2);
    if (!minute || !expect(text, pos, ':'))
        return std::nullopt;
    auto second = digits(text, pos, 2);
    if (!second)
        return std::nullopt;
    if (rfc3339 && pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        unsigned ms = 0;
        while (pos < text.size() && is_digit(text[pos])) {
            // Digits past the third are dropped, not rounded: ".1239" gives 123. The loop below
            // scales short fractions up, so ".5" gives 500.
            if (count < 3)
                ms = ms * 10 + static_cast<unsigned>(text[pos] - '0');
            ++count;
            ++pos;
        }
        if (count == 0)
            return std::nullopt;
        for (; count < 3; ++count)
            ms *= 10;
        out.millisecond = ms;
    }
    // An offset is required in both modes; a time that ends after its seconds is refused, not
    // taken as UTC.
    if (pos >= text.size())
        return std::nullopt;
    char zone = text[pos];
    if (rfc3339 && (zone == 'Z' || zone == 'z')) {
        ++pos;
        out.offset_minutes = 0;
    } else if (zone == '+' || zone == '-') {
        ++pos;
        auto offset_hours = digits(text, pos, 2);
        if (!offset_hours)
            return std::nullopt;
        bool colon = pos < text.size() && text[pos] == ':';
        if (colon)
            ++pos;
        else if (rfc3339)
            return std::nullopt;
        auto offset_minutes = digits(text, pos, 2);
        if (!offset_minutes || *offset_hours > 23 || *offset_minutes > 59)
            return std::nullopt;
        int minutes = static_cast<int>(*offset_hours * 60 + *offset_minutes);
        out.offset_minutes = zone == '-' ? -minutes : minutes;
    } else {
        return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    // The month is tested before days_in_month uses it as an index, and the order of these
    // conditions must stay so. A seconds value of 60 is refused too, so leap seconds do not parse.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 || *minute > 59
        || *second > 59)
        return std::nullopt;
    out.year = *year;
    out.month = *month;
    out.day = *day;
    out.hour = *hour;
    out.minute = *minute;
    out.second = *second;
    return out;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts a leap day at the very end and lets one formula
    // serve all month lengths; January and February therefore belong to the year before. For
    // 1970-01-01 this gives year 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 +
    // 135080 - 719468 is 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down first to get the floor:
    // year -1 gives era -1 and yoe 399, keeping yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    // Moves the origin back from 1970-01-01 to 0000-03-01, where the March-based count and its
    // 400-year eras of 146097 days begin.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March as 0, so 10 and 11 are January and February and the year goes
    // up by one for them below. Day 0 gives yoe 369, doy 306 and mp 10, which is 1 January 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// The length of "YYYY-MM-DDThh:mm:ss.mmmZ". Buffers of this size hold no terminating zero, so
// strings are built from them with the length given.
constexpr std::size_t UTC_TEXT_LENGTH = 24;

struct UtcParts {
    std::int64_t year;
    unsigned month, day;
    std::int64_t in_day; // seconds into the day
};

UtcParts to_utc(const Instant& local)
{
    // Most times stay on their own date in UTC: no calendar arithmetic then.
    const std::int64_t in_day = static_cast<std::int64_t>(local.hour) * 3600 + local.minute * 60 + local.second
        - local.offset_minutes * 60;
    if (in_day >= 0 && in_day < 86400)
        return UtcParts { local.year, local.month, local.day, in_day };
    // Reached when the offset moves the time over midnight: 2024-03-01 00:30 at +01:00 has in_day
    // -1800 and becomes 23:30 on 29 February.
    std::int64_t seconds = days_from_civil(local.year, local.month, local.day) * 86400 + in_day;
    // Rounds down for times before 1970 as well, so that in_day stays within 0 to 86399: -1800
    // seconds gives day -1 and 84600 seconds into it.
    std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    UtcParts utc {};
    utc.in_day = seconds - days * 86400;
    civil_from_days(days, utc.year, utc.month, utc.day);
    return utc;
}

// The common case, written digit by digit: it runs twice per programme.
// False for a UTC year outside 0000-9999, which has no four-digit form.
bool write_utc_digits(const Instant& local, char (&out)[UTC_TEXT_LENGTH])
{
    const UtcParts utc = to_utc(local);
    if (utc.year < 0 || utc.year > 9999)
        return false;
    auto put = [&](std::size_t at, std::int64_t value, int width) {
        // Digits are filled in from the right, so short values get leading zeros. A value wider
        // than `width` would lose its top digits, which is why the year is checked first.
        for (int i = width - 1; i >= 0; --i, value /= 10)
            out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(0, utc.year, 4);
    out[4] = '-';
    put(5, static_cast<std::int64_t>(utc.month), 2);
    out[7] = '-';
    put(8, static_cast<std::int64_t>(utc.day), 2);
    out[10] = 'T';
    put(11, utc.in_day / 3600, 2);
    out[13] = ':';
    put(14, (utc.in_day / 60) % 60, 2);
    out[16] = ':';
    put(17, utc.in_day % 60, 2);
    out[19] = '.';
    put(20, static_cast<std::int64_t>(local.millisecond), 3);
    out[23] = 'Z';
    return true;
}

std::string format_utc(const Instant& local)
{
    char digits[UTC_TEXT_LENGTH];
    if (write_utc_digits(local, digits))
        return std::string(digits, UTC_TEXT_LENGTH);
    const UtcParts utc = to_utc(local);
    // Years that do not fit four digits get a sign: -1 becomes "-0001" and 10000 becomes "+10000".
    // Such text no longer sorts by time, so the sortable functions refuse these years.
    std::string year_text = utc.year < 0 ? fmt::format("-{:04}", -utc.year) : fmt::format("+{}", utc.year);
    return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", year_text, utc.month, utc.day, utc.in_day / 3600,
        (utc.in_day / 60) % 60, utc.in_day % 60, local.millisecond);
}

std::optional<Instant> parse_either(std::string_view value)
{
    // The second try is for offsets without a colon, such as "+0100". It takes no fraction, so a
    // time with both a fraction and a colonless offset fails in both.
    auto parsed = parse_time(value, true);
    if (!parsed)
        parsed = parse_time(value, false);
    return parsed;
}

}

std::string_view read_xmltv_time_into(std::string_view value, std::string& iso)
{
    const std::string_view trimmed = trim_unicode(value);
    std::string_view text = trimmed;
    std::string padded;
    std::size_t zeros = 0;
    if (auto digits = shortened_digits(text)) {
        zeros = COMPACT_LENGTH - digits;
        padded.reserve(text.size() + zeros);
        // Zeros go between the digits and the rest, so "202403151830 +0100" becomes
        // "20240315183000 +0100" and its offset stays behind the time.
        padded.append(text.substr(0, digits)).append(zeros, '0').append(text.substr(digits));
        text = padded;
    }
    // A character cut at byte 14 would make no sense as a time: leave such values as they are.
    if (text.size() < COMPACT_LENGTH || !is_ascii(text.substr(0, COMPACT_LENGTH))) {
        iso.assign(text);
        return {};
    }
    std::string_view zone;
    auto offset = offset_of(text, zone);
    // `value` must not be a view into `iso`, since the old contents are cleared before the
    // characters are copied over.
    iso.clear();
    iso.append(text.substr(0, 4)).append(1, '-').append(text.substr(4, 2)).append(1, '-');
    iso.append(text.substr(6, 2)).append(1, 'T').append(text.substr(8, 2)).append(1, ':');
    iso.append(text.substr(10, 2)).append(1, ':').append(text.substr(12, 2)).append(offset);
    if (zone.empty())
        return {};
    // The same characters in the value handed in, not in the padded copy.
    auto at = static_cast<std::size_t>(zone.data() - text.data()) - zeros;
    // For "202403151830 XYZ" the name starts at byte 15 of the padded copy; less the 2 added zeros
    // that is byte 13 here. A view into `padded` would dangle after the return.
    return trimmed.substr(at, zone.size());
}

XmltvTimeText read_xmltv_time(std::string_view value)
{
    XmltvTimeText out;
    out.unknown_zone = read_xmltv_time_into(value, out.iso);
    return out;
}

std::string xmltv_time_to_iso(std::string_view value)
{
    return read_xmltv_time(value).iso;
}

std::string iso_time_to_utc(std::string_view value)
{
    // A date in the ISO layout needs hyphens, so text without one is returned without trying to
    // parse it.
    if (value.find('-') == std::string_view::npos)
        return std::string(value);
    auto parsed = parse_either(value);
    if (!parsed)
        return std::string(value);
    return format_utc(*parsed);
}

std::optional<std::string> iso_time_to_sortable_utc(std::string_view value)
{
    auto parsed = parse_either(value);
    char digits[UTC_TEXT_LENGTH];
    if (!parsed || !write_utc_digits(*parsed, digits))
        return std::nullopt;
    return std::string(digits, UTC_TEXT_LENGTH);
}

CompactTime compact_xmltv_time_to_sortable_utc(std::string_view value, std::string& out)
{
    // The long form has six more bytes: a blank, a sign and four digits.
    const bool zoned = value.size() == COMPACT_LENGTH + 6;
    if (value.size() != COMPACT_LENGTH && !zoned)
        return CompactTime::Other;
    if (zoned && (value[COMPACT_LENGTH] != ' ' || (value[15] != '+' && value[15] != '-')))
        return CompactTime::Other;
    unsigned fields[7] = {}; // year, month, day, hour, minute, second, offset hhmm
    constexpr std::size_t AT[7] = { 0, 4, 6, 8, 10, 12, 16 };
    constexpr std::size_t WIDTH[7] = { 4, 2, 2, 2, 2, 2, 4 };
    // Without an offset the seventh field is not read and stays 0, which makes the time UTC.
    for (std::size_t f = 0; f < (zoned ? 7u : 6u); ++f) {
        for (std::size_t i = AT[f]; i < AT[f] + WIDTH[f]; ++i) {
            if (!is_digit(value[i]))
                return CompactTime::Other;
            fields[f] = fields[f] * 10 + static_cast<unsigned>(value[i] - '0');
        }
    }
    Instant local {};
    local.year = fields[0];
    local.month = fields[1];
    local.day = fields[2];
    local.hour = fields[3];
    local.minute = fields[4];
    local.second = fields[5];
    // The offset was read as one number, so 0530 is 530 here and splits into 5 hours and 30
    // minutes, or 330 minutes.
    const unsigned offset_hours = fields[6] / 100, offset_minutes = fields[6] % 100;
    if (local.month < 1 || local.month > 12 || local.day < 1 || local.day > days_in_month(local.year, local.month)
        || local.hour > 23 || local.minute > 59 || local.second > 59 || offset_hours > 23 || offset_minutes > 59)
        return CompactTime::Unreadable;
    const int offset = static_cast<int>(offset_hours * 60 + offset_minutes);
    local.offset_minutes = zoned && value[15] == '-' ? -offset : offset;
    char digits[UTC_TEXT_LENGTH];
    // Fields in range can still leave the four-digit years: 0000-01-01 00:30 at +01:00 falls in
    // year -1.
    if (!write_utc_digits(local, digits))
        return CompactTime::Unreadable;
    out.assign(digits, UTC_TEXT_LENGTH);
    return CompactTime::Converted;
}

bool iso_time_to_sortable_utc_in_place(std::string& text)
{
    auto parsed = parse_either(text);
    char digits[UTC_TEXT_LENGTH];
    if (!parsed || !write_utc_digits(*parsed, digits))
        return false;
    // The parsed Instant holds numbers and no views into `text`, so overwriting it here does not
    // disturb the result.
    text.assign(digits, UTC_TEXT_LENGTH);
    return true;
}

}
