/*
 * Reads attributes out of playlist lines and turns group titles, channel ids and URLs into
 * identifiers. AttributeLine records where each "=" stands, and a lookup works backwards from
 * there to the name and forwards to the value. Category ids depend on their inputs alone, whereas
 * channel ids also depend on the ids already in the caller's set, so the order of the entries
 * decides which one gets the shorter id. The last two functions parse numbers and answer nullopt
 * when the text does not fit.
 */
#include "sync_provider/m3u_ids.h"

#include "sync_provider/unicode.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace kemra::sync_provider {

namespace {

// Keeps an alias from matching the tail of a longer name: "id" is not found in "tvg-id=5", because
// "-" is no boundary.
bool is_attribute_boundary(std::string_view line, std::size_t at)
{
    if (at == 0)
        return true;
    char before = line[at - 1];
    if (before == '"' || before == '\'' || before == '(' || before == ',' || before == ':' || before == ';' || before == '[')
        return true;
    return white_space_before(line, at) > 0;
}

bool is_attribute_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

std::string_view skip_white_space(std::string_view text)
{
    std::size_t at = 0;
    while (std::size_t n = white_space_at(text, at))
        at += n;
    return text.substr(at);
}

std::string_view strip(std::string_view text, char quote)
{
    while (!text.empty() && text.front() == quote)
        text.remove_prefix(1);
    while (!text.empty() && text.back() == quote)
        text.remove_suffix(1);
    return text;
}

// The value that follows "name=": quoted, unterminated or bare.
std::string_view read_value(std::string_view rest, bool& is_next_attribute)
{
    is_next_attribute = false;
    // Needs a non-empty `rest`; get() skips empty ones before calling.
    char first = rest.front();
    if (first == '"' || first == '\'') {
        auto inner = rest.substr(1);
        auto close = inner.find(first);
        if (close != std::string_view::npos)
            return trim(inner.substr(0, close));
        // No closing quote: up to the first comma, as the title follows one.
        return strip(trim(inner.substr(0, inner.find(','))), first);
    }
    std::size_t end = 0;
    while (end < rest.size() && rest[end] != ',' && white_space_at(rest, end) == 0)
        ++end;
    auto value = strip(strip(trim(rest.substr(0, end)), '"'), '\'');
    auto eq = value.find('=');
    if (eq != std::string_view::npos && eq > 0) {
        bool name_like = true;
        for (std::size_t i = 0; i < eq && name_like; ++i)
            name_like = is_attribute_name_char(value[i]);
        // "logo= group-title=x": the empty attribute is followed by the next one.
        is_next_attribute = name_like;
    }
    return value;
}

void append_base36(std::string& out, std::uint32_t value)
{
    constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Seven digits are enough for any 32-bit value, as 36 to the 7th is above 2 to the 32nd. They
    // come out lowest first and are copied in reverse; do-while makes zero give "0".
    char buffer[8];
    int length = 0;
    do {
        buffer[length++] = DIGITS[value % 36];
        value /= 36;
    } while (value != 0);
    while (length > 0)
        out += buffer[--length];
}

}

void AttributeLine::assign(std::string_view line)
{
    // Only a view is kept, so the caller's text must outlive this object's lookups and the values
    // they return.
    m_line = line;
    m_lowered.assign(line);
    m_equals.clear();
    // Only ASCII letters change, byte for byte, so an offset found in m_lowered is valid in m_line
    // too.
    for (std::size_t i = 0; i < m_lowered.size(); ++i) {
        char& c = m_lowered[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '=')
            m_equals.push_back(i);
    }
}

std::string_view AttributeLine::get(std::span<const std::string_view> aliases) const
{
    std::string_view lowered(m_lowered);
    // Aliases form the outer loop, so an earlier alias wins even if a later one stands further
    // left in the line. They must be in lower case already, as they are compared with the lowered
    // copy.
    for (auto alias : aliases) {
        // The occurrences of the alias that are followed by optional blanks and
        // "=", from the left; any other occurrence could never give a value.
        for (auto eq : m_equals) {
            // In "tvg-id = 7" the "=" is at 7 and the name ends at 6, so the six-byte alias
            // "tvg-id" is compared at 0.
            std::size_t name_end = eq;
            while (std::size_t n = white_space_before(m_line, name_end))
                name_end -= n;
            // Without this test the subtraction below would wrap around.
            if (name_end < alias.size())
                continue;
            std::size_t found = name_end - alias.size();
            if (lowered.compare(found, alias.size(), alias) != 0 || !is_attribute_boundary(m_line, found))
                continue;
            auto rest = skip_white_space(m_line.substr(eq + 1));
            if (rest.empty())
                continue;
            bool is_next_attribute = false;
            auto value = read_value(rest, is_next_attribute);
            if (is_next_attribute || value.empty())
                continue;
            return value;
        }
    }
    return {};
}

std::string m3u_attr(std::string_view line, std::initializer_list<std::string_view> aliases)
{
    // Aliases are matched in lower case.
    std::vector<std::string> lowered;
    std::vector<std::string_view> views;
    for (auto alias : aliases) {
        std::string copy(alias);
        for (auto& c : copy) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        lowered.push_back(std::move(copy));
    }
    // The views are taken only once `lowered` is complete: a growing vector moves its strings, and
    // short ones can hold their characters inside the moved object.
    for (const auto& alias : lowered)
        views.emplace_back(alias);
    return std::string(AttributeLine(line).get(views));
}

std::string djb2_base36(std::string_view text)
{
    std::uint32_t h = 5381; // arithmetic of a wrapping signed 32-bit integer
    // Bytes count as 0 to 255 whatever the sign of char. For "a" this gives 5381 * 33 + 97 =
    // 177670, which is "3t3a" in base 36.
    for (unsigned char b : text)
        h = h * 33u + b;
    auto signed_h = static_cast<std::int32_t>(h);
    std::string out;
    if (!text.empty() && signed_h == 0)
        return "0";
    // The sign is dropped, not written. Negating in unsigned arithmetic also works for the lowest
    // 32-bit value, which has no positive signed counterpart.
    std::uint32_t magnitude = signed_h < 0 ? static_cast<std::uint32_t>(0u - h) : h;
    append_base36(out, magnitude);
    return out;
}

std::string m3u_category_id(std::string_view source_id, std::string_view group_title)
{
    auto lowered = to_lower(group_title);
    std::string slug;
    slug.reserve(lowered.size());
    // Goes by decoded character, so one of several bytes becomes a single "-". Inner runs stay:
    // "Sports & News" gives "sports---news".
    for (std::size_t i = 0; i < lowered.size();) {
        std::size_t length = 0;
        char32_t c = decode_at(lowered, i, length);
        if (is_alphanumeric(c))
            slug.append(lowered, i, length);
        else
            slug += '-';
        i += length;
    }
    auto first = slug.find_first_not_of('-');
    slug = first == std::string::npos ? std::string() : slug.substr(first, slug.find_last_not_of('-') - first + 1);
    // The hash is taken from the title as given, not the lowered copy, so titles made only of
    // symbols still get different slugs unless their hashes meet.
    if (slug.empty())
        slug = "category-" + djb2_base36(group_title);
    std::string id;
    id.reserve(source_id.size() + 1 + slug.size());
    id.append(source_id).append("_").append(slug);
    return id;
}

const std::string& m3u_channel_id_in(std::string_view source_id, std::string_view tvg_id, std::string_view url,
    std::unordered_set<std::string>& used, SuffixCounters* counters)
{
    std::string sanitised;
    sanitised.reserve(tvg_id.size());
    for (std::size_t i = 0; i < tvg_id.size();) {
        std::size_t length = 0;
        char32_t c = decode_at(tvg_id, i, length);
        // The range test must come before the cast, which would otherwise cut U+0141 down to "A".
        bool allowed = c < 0x80 && is_attribute_name_char(static_cast<char>(c));
        sanitised += allowed ? static_cast<char>(c) : '_';
        i += length;
    }

    std::string candidate;
    candidate.reserve(source_id.size() + sanitised.size() + 16);
    candidate.append(source_id);
    if (!sanitised.empty()) {
        candidate.append("_").append(sanitised);
        // The first entry with a tvg id gets the plain id; later ones add the hash of their URL,
        // and a number if that is taken as well.
        auto [first, inserted] = used.insert(candidate);
        if (inserted)
            return *first;
        candidate.append("_").append(djb2_base36(url));
    } else {
        candidate.append("_url_").append(djb2_base36(url));
    }
    // Three entries without a tvg id but with one URL get "s_url_h", "s_url_h_1" and "s_url_h_2".
    // The counter is keyed by the unnumbered id and holds 2 after the second entry, so the third
    // starts there.
    if (used.contains(candidate)) {
        std::size_t* next = counters ? &(*counters)[candidate] : nullptr;
        // The set only grows, so the first free number is never below the last one given.
        for (std::size_t k = next ? std::max<std::size_t>(*next, 1) : 1;; ++k) {
            auto numbered = candidate + "_" + std::to_string(k);
            if (!used.contains(numbered)) {
                if (next)
                    *next = k + 1;
                candidate = std::move(numbered);
                break;
            }
        }
    }
    // The reference points into the set's own element, which rehashing does not move.
    return *used.insert(std::move(candidate)).first;
}

std::string m3u_channel_id(std::string_view source_id, std::string_view tvg_id, std::string_view url,
    std::unordered_set<std::string>& used)
{
    return m3u_channel_id_in(source_id, tvg_id, url, used);
}

std::optional<std::string_view> xtream_stream_id_from_url(std::string_view url)
{
    // Segments are the texts between "/"; a "live" segment needs three after it.
    std::size_t start = 0;
    while (true) {
        auto slash = url.find('/', start);
        auto segment = url.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (slash == std::string_view::npos)
            return std::nullopt;
        if (segment == "live") {
            std::size_t at = slash + 1;
            bool enough = true;
            for (int skip = 0; skip < 2 && enough; ++skip) {
                auto next = url.find('/', at);
                enough = next != std::string_view::npos;
                // When no slash was found this wraps to 0, but `enough` is then false and `at` is
                // not used.
                at = next + 1;
            }
            if (enough) {
                auto third = url.substr(at, url.find('/', at) == std::string_view::npos ? std::string_view::npos : url.find('/', at) - at);
                std::size_t digits = 0;
                while (digits < third.size() && third[digits] >= '0' && third[digits] <= '9')
                    ++digits;
                if (digits > 0)
                    return third.substr(0, digits);
            }
        }
        // A "live" that led to no digits does not end the search: in "/live/live/u/p/9" the first
        // one reaches "p", the second "9".
        start = slash + 1;
    }
}

std::optional<int> parse_int32(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // One above the maximum is let through until the sign is applied, so that "-2147483648"
        // parses while "2147483648" fails below. Testing at every digit also keeps long input from
        // overflowing 64 bits.
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return static_cast<int>(value);
}

}
