/*
 * Supplies code-point work on UTF-8 text: decoding, appending, trimming, lowercasing and a
 * letter-or-digit test. decode_at serves both the white-space checks and the non-ASCII path of
 * to_lower. trim walks in from the two ends, and its backward step proves each candidate with the
 * forward check. ASCII is settled by plain comparisons, while ICU handles other lowercasing and
 * classification.
 */
#include "sync_provider/unicode.h"

#include "core/utf8_encode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace kemra::sync_provider {

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Needs at to be inside the text. On failure it returns U+FFFD with length 1, so a caller that
// advances by length always makes progress.
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t need = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (need == 0 || at + need > text.size())
        return 0xFFFD;
    char32_t c = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < need; ++i) {
        unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0xFFFD;
        // E2 82 AC: the lead leaves 2, then 0x82, then 0x20AC.
        c = (c << 6) | (next & 0x3F);
    }
    if ((need == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (need == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return 0xFFFD;
    length = need;
    return c;
}

void append_utf8(std::string& out, char32_t c)
{
    // The qualification matters: without kemra:: the call would find this function itself and
    // recurse.
    kemra::append_utf8(out, c);
}

std::size_t white_space_at(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return 0;
    unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return is_white_space(lead) ? 1 : 0;
    // Only these leads can begin non-ASCII white space: C2 for U+0085 and U+00A0, E1 for U+1680,
    // E2 for U+2000 to U+205F, E3 for U+3000. Other text skips decoding.
    if (lead != 0xC2 && lead != 0xE1 && lead != 0xE2 && lead != 0xE3)
        return 0;
    std::size_t length = 0;
    char32_t c = decode_at(text, at, length);
    return is_white_space(c) ? length : 0;
}

std::size_t white_space_before(std::string_view text, std::size_t at)
{
    if (at == 0)
        return 0;
    unsigned char last = static_cast<unsigned char>(text[at - 1]);
    if (last < 0x80)
        return is_white_space(last) ? 1 : 0;
    // Every non-ASCII white-space character is two or three bytes long.
    for (std::size_t length : { 2, 3 }) {
        // The length must match exactly, so that the character ends at the given position.
        if (at >= length && white_space_at(text, at - length) == length)
            return length;
    }
    return 0;
}

std::string_view trim(std::string_view text)
{
    std::size_t start = 0;
    while (std::size_t n = white_space_at(text, start))
        start += n;
    std::size_t end = text.size();
    // Stopping at start keeps text made only of white space from being trimmed twice; it gives an
    // empty view.
    while (end > start) {
        std::size_t n = white_space_before(text, end);
        if (n == 0)
            break;
        end -= n;
    }
    return text.substr(start, end - start);
}

std::string to_lower(std::string_view text)
{
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string lowered(text);
        for (auto& c : lowered) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return lowered;
    }
    // Malformed input was replaced by U+FFFD when the body was decoded; a
    // leftover one is kept as it is.
    std::string wellformed;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        append_utf8(wellformed, decode_at(text, i, length));
        i += length;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    u_strFromUTF8(nullptr, 0, &units, wellformed.data(), static_cast<int32_t>(wellformed.size()), &status);
    // The sizing call reports a buffer overflow by design. ICU functions do nothing when handed a
    // failed status, so it is reset before the real call.
    status = U_ZERO_ERROR;
    std::vector<UChar> source(static_cast<std::size_t>(units) + 1);
    u_strFromUTF8(source.data(), units + 1, nullptr, wellformed.data(), static_cast<int32_t>(wellformed.size()), &status);
    std::vector<UChar> lowered(static_cast<std::size_t>(units) * 3 + 4);
    status = U_ZERO_ERROR;
    // The empty locale selects root rules, so the result does not depend on the machine's
    // language.
    int32_t lowered_units = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(), units, "", &status);
    if (U_FAILURE(status))
        return wellformed;
    std::string out;
    int32_t bytes = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(nullptr, 0, &bytes, lowered.data(), lowered_units, &status);
    out.resize(static_cast<std::size_t>(bytes));
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), bytes, nullptr, lowered.data(), lowered_units, &status);
    return out;
}

bool is_alphanumeric(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC))
        return true;
    // Counts numbers that are not alphabetic, such as U+00B2, the superscript two.
    auto category = u_charType(static_cast<UChar32>(c));
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

}
