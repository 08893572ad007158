/*
 * Checks, cuts, repairs, trims and lower-cases UTF-8 text. Decoding goes through ICU's U8 macros,
 * which step an int32 index and give a negative code point for ill-formed bytes; validation,
 * repair and trimming each treat that as their signal. ASCII gets shortcuts that avoid ICU, and
 * the lower-casing falls back to the unchanged text when ICU fails.
 */
#include "core/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <cstring>
#include <memory>

namespace kemra {

namespace {

bool is_ascii_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

struct CaseMapCloser {
    void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

UCaseMap* root_case_map()
{
    // One per thread: a UCaseMap may not be shared between threads.
    thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
        // Runs once per thread; a failed open leaves null for that thread, and to_lower_full then
        // returns its non-ASCII input unchanged.
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
    }();
    return map.get();
}

}

bool is_ascii(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        // memcpy allows an unaligned start; the mask tests the top bit of all eight bytes at once.
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < text.size(); ++i) {
        if (bytes[i] & 0x80)
            return false;
    }
    return true;
}

bool is_valid_utf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        // Skip runs of ASCII eight bytes at a time.
        while (i + 8 <= length) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= length)
            break;
        UChar32 c;
        // Takes one code point, then the outer loop tries the eight-byte skip again.
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

std::string_view utf8_prefix(std::string_view text, std::size_t limit)
{
    // Also keeps text[cut] below in bounds.
    if (text.size() <= limit)
        return text;
    // text[cut] is the first byte dropped. For 61 C3 A9 and a limit of 2 that is A9, a
    // continuation byte, so cut drops to 1 and only 61 remains.
    std::size_t cut = limit;
    // Step back over continuation bytes to the start of the cut sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

std::string utf8_lossy(std::string_view bytes_view)
{
    if (is_valid_utf8(bytes_view))
        return std::string(bytes_view);
    std::string out;
    // Only a first guess: one bad byte can grow to three.
    out.reserve(bytes_view.size());
    for_each_code_point(bytes_view, [&](UChar32 c, std::string_view sequence) {
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else
            out.append(sequence);
    });
    return out;
}

std::string_view trim_unicode(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    std::int32_t begin = 0;
    while (begin < length) {
        if (bytes[begin] < 0x80) {
            if (!is_ascii_space(bytes[begin]))
                break;
            ++begin;
            continue;
        }
        // Decodes on a copy of the index, so begin stays put before a character that is kept.
        std::int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        begin = next;
    }
    std::int32_t end = length;
    while (end > begin) {
        if (bytes[end - 1] < 0x80) {
            if (!is_ascii_space(bytes[end - 1]))
                break;
            --end;
            continue;
        }
        std::int32_t previous = end;
        UChar32 c;
        // Steps back over one whole code point; ill-formed bytes end the trim and stay in the
        // text.
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::string to_lower_full(std::string_view text)
{
    if (is_ascii(text)) {
        std::string out(text);
        for (auto& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + ('a' - 'A'));
        }
        return out;
    }
    UCaseMap* map = root_case_map();
    if (!map)
        return std::string(text);
    // Lower-casing can lengthen text: U+0130 takes two bytes, its full mapping, i plus U+0307,
    // three.
    std::string out(text.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        auto written = ucasemap_utf8ToLower(map, out.data(), static_cast<std::int32_t>(out.size()), text.data(),
            static_cast<std::int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU reports the full length needed, so the second attempt fits; the
            // extra byte leaves room for a terminator.
            out.assign(static_cast<std::size_t>(written) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status))
            return std::string(text);
        out.resize(static_cast<std::size_t>(written));
        return out;
    }
    return std::string(text);
}

}
