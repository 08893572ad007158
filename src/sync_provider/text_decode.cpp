/*
 * Turns a response body of uncertain encoding into UTF-8 text. decode_body takes the charset from
 * the Content-Type through charset_of and encoding_for_label, lets a byte-order mark override it,
 * and keeps a valid UTF-8 body without copying it. Other bytes go to decode_as when something
 * declared an encoding, or to decode_detected when nothing did. Both choose between the decoders
 * written here and iconv. Malformed input ends as U+FFFD and not as an error, and the only state
 * kept between calls is the label table that encoding_for_label builds once.
 */
#include "sync_provider/text_decode.h"

#include "core/ascii.h"
#include "sync_provider/unicode.h"

#include <iconv.h>
#include <simdjson.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace kemra::sync_provider {

namespace {

// A row's name is compared exactly, while its labels are looked up with a lowercased key and so
// must be written in lower case. The iconv name can differ from the name: GBK is read as GB18030
// and EUC-KR as CP949.
struct Encoding {
    std::string_view name;
    const char* iconv_name; // nullptr: decoded here
    std::initializer_list<std::string_view> labels;
};

// The encodings and labels of the Encoding Standard.
const Encoding ENCODINGS[] = {
    { "UTF-8", nullptr, { "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8" } },
    { "IBM866", "IBM866", { "866", "cp866", "csibm866", "ibm866" } },
    { "ISO-8859-2", "ISO-8859-2", { "csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2", "latin2" } },
    { "ISO-8859-3", "ISO-8859-3", { "csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3", "latin3" } },
    { "ISO-8859-4", "ISO-8859-4", { "csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4", "latin4" } },
    { "ISO-8859-5", "ISO-8859-5", { "csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5", "iso_8859-5:1988" } },
    { "ISO-8859-6", "ISO-8859-6", { "arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987" } },
    { "ISO-8859-7", "ISO-8859-7", { "csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek" } },
    { "ISO-8859-8", "ISO-8859-8", { "csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual" } },
    { "ISO-8859-8-I", "ISO-8859-8", { "csiso88598i", "iso-8859-8-i", "logical" } },
    { "ISO-8859-10", "ISO-8859-10", { "csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6" } },
    { "ISO-8859-13", "ISO-8859-13", { "iso-8859-13", "iso8859-13", "iso885913" } },
    { "ISO-8859-14", "ISO-8859-14", { "iso-8859-14", "iso8859-14", "iso885914" } },
    { "ISO-8859-15", "ISO-8859-15", { "csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9" } },
    { "ISO-8859-16", "ISO-8859-16", { "iso-8859-16" } },
    { "KOI8-R", "KOI8-R", { "cskoi8r", "koi", "koi8", "koi8-r", "koi8_r" } },
    { "KOI8-U", "KOI8-U", { "koi8-ru", "koi8-u" } },
    { "macintosh", "MACINTOSH", { "csmacintosh", "mac", "macintosh", "x-mac-roman" } },
    { "windows-874", "CP874", { "dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874" } },
    { "windows-1250", "CP1250", { "cp1250", "windows-1250", "x-cp1250" } },
    { "windows-1251", "CP1251", { "cp1251", "windows-1251", "x-cp1251" } },
    { "windows-1252", "CP1252", { "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252", "x-cp1252" } },
    { "windows-1253", "CP1253", { "cp1253", "windows-1253", "x-cp1253" } },
    { "windows-1254", "CP1254", { "cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9", "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254" } },
    { "windows-1255", "CP1255", { "cp1255", "windows-1255", "x-cp1255" } },
    { "windows-1256", "CP1256", { "cp1256", "windows-1256", "x-cp1256" } },
    { "windows-1257", "CP1257", { "cp1257", "windows-1257", "x-cp1257" } },
    { "windows-1258", "CP1258", { "cp1258", "windows-1258", "x-cp1258" } },
    { "x-mac-cyrillic", "MAC-CYRILLIC", { "x-mac-cyrillic", "x-mac-ukrainian" } },
    { "GBK", "GB18030", { "chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk" } },
    { "gb18030", "GB18030", { "gb18030" } },
    { "Big5", "BIG5-HKSCS", { "big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5" } },
    { "EUC-JP", "EUC-JP", { "cseucpkdfmtjapanese", "euc-jp", "x-euc-jp" } },
    { "ISO-2022-JP", "ISO-2022-JP", { "csiso2022jp", "iso-2022-jp" } },
    { "Shift_JIS", "CP932", { "csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis" } },
    { "EUC-KR", "CP949", { "cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949" } },
    { "replacement", nullptr, { "csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement" } },
    { "UTF-16BE", nullptr, { "unicodefffe", "utf-16be" } },
    { "UTF-16LE", nullptr, { "csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le" } },
    { "x-user-defined", nullptr, { "x-user-defined" } },
};

// Searches by name, not by label, and minds case: "UTF-8" is found, while "utf8" gives nullptr.
const Encoding* find_encoding(std::string_view name)
{
    for (const auto& encoding : ENCODINGS) {
        if (encoding.name == name)
            return &encoding;
    }
    return nullptr;
}

constexpr char32_t REPLACEMENT = 0xFFFD;

// The Encoding Standard's UTF-8 decoder: each maximal bad subpart becomes one U+FFFD.
std::string decode_utf8_replacing(std::string_view bytes)
{
    std::string out;
    // A bad byte grows from one byte to the three of U+FFFD, so the output can outgrow the input.
    // The extra eighth only saves reallocations.
    out.reserve(bytes.size() + bytes.size() / 8);
    char32_t code_point = 0;
    // needed is the number of continuation bytes the lead asked for, 0 between characters, and
    // seen counts those accepted. lower and upper limit only the next byte and return to 0x80 and
    // 0xBF after it.
    int needed = 0;
    int seen = 0;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned byte = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            if (byte < 0x80) {
                out += static_cast<char>(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // After E0 a second byte below 0xA0 would be an overlong form, and after ED one
                // above 0x9F would encode a surrogate.
                if (byte == 0xE0)
                    lower = 0xA0;
                if (byte == 0xED)
                    upper = 0x9F;
                needed = 2;
                code_point = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // After F0 a second byte below 0x90 would be overlong, and after F4 one above 0x8F
                // would pass U+10FFFF.
                if (byte == 0xF0)
                    lower = 0x90;
                if (byte == 0xF4)
                    upper = 0x8F;
                needed = 3;
                code_point = byte & 0x07;
            } else {
                // Reached by a continuation byte without a lead, by C0 and C1, and by F5 to FF.
                append_utf8(out, REPLACEMENT);
            }
            continue;
        }
        // The sequence is broken: what was read of it becomes one U+FFFD, and the state is cleared
        // before this byte is read again. E2 82 41 therefore gives U+FFFD and then "A". With
        // needed back at 0 the second reading cannot come here again, so the loop moves on.
        if (byte < lower || byte > upper) {
            code_point = 0;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            append_utf8(out, REPLACEMENT);
            --i; // the byte starts afresh
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
        if (++seen == needed) {
            append_utf8(out, code_point);
            code_point = 0;
            needed = seen = 0;
        }
    }
    // The input ended inside a sequence, which counts as one error however many of its bytes were
    // present.
    if (needed != 0)
        append_utf8(out, REPLACEMENT);
    return out;
}

// Reads two bytes at a time and holds a high surrogate back until the next unit shows whether it
// completes a pair.
std::string decode_utf16(std::string_view bytes, bool big_endian)
{
    std::string out;
    out.reserve(bytes.size());
    std::optional<char32_t> lead_surrogate;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        unsigned a = static_cast<unsigned char>(bytes[i]);
        unsigned b = static_cast<unsigned char>(bytes[i + 1]);
        char32_t unit = big_endian ? (a << 8) | b : (b << 8) | a;
        if (lead_surrogate) {
            char32_t lead = *lead_surrogate;
            lead_surrogate.reset();
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
                // = U+1F600.
                append_utf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            // The held surrogate had no partner. Only it is replaced; the current unit falls
            // through and is judged on its own, so it may start a new pair.
            append_utf8(out, REPLACEMENT);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            lead_surrogate = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            append_utf8(out, REPLACEMENT);
        else
            append_utf8(out, unit);
    }
    // A surrogate still waiting and an odd last byte share a single U+FFFD.
    if (lead_surrogate || i < bytes.size())
        append_utf8(out, REPLACEMENT);
    return out;
}

// ASCII stays as it is and the upper half moves to the private-use area: 0x80 becomes U+F780 and
// 0xFF becomes U+F7FF.
std::string decode_user_defined(std::string_view bytes)
{
    std::string out;
    for (unsigned char byte : bytes)
        append_utf8(out, byte < 0x80 ? byte : 0xF780 + (byte - 0x80));
    return out;
}

// A legacy encoding through iconv; a byte it cannot convert becomes U+FFFD.
std::optional<std::string> decode_iconv(std::string_view bytes, const char* name)
{
    iconv_t converter = iconv_open("UTF-8", name);
    // No value means that iconv does not offer this encoding, which leaves the fallback to the
    // caller. Bad bytes never lead here.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    // Only a first guess at the size; the E2BIG branch below enlarges the buffer when it is too
    // small.
    out.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char* write = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
        // iconv advances both pointers and lowers both counts itself, so after an error they mark
        // the exact place where it stopped.
        std::size_t done = iconv(converter, &in, &in_left, &write, &out_left);
        if (done != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            // resize may move the buffer, so the write position is kept as an offset and the
            // pointer is rebuilt from it. The input position is untouched and the conversion
            // resumes there.
            auto used = static_cast<std::size_t>(write - out.data());
            out.resize(out.size() * 2);
            write = out.data() + used;
            out_left = out.size() - used;
            continue;
        }
        // EILSEQ: skip the byte; EINVAL: a sequence cut off by the end.
        if (out_left < 3) {
            auto used = static_cast<std::size_t>(write - out.data());
            out.resize(out.size() + 64);
            write = out.data() + used;
            out_left = out.size() - used;
        }
        std::memcpy(write, "\xEF\xBF\xBD", 3);
        write += 3;
        out_left -= 3;
        // A cut-off tail gets one U+FFFD as a whole. After an invalid byte, only that byte is
        // passed over and conversion goes on with the next.
        if (errno == EINVAL)
            break;
        ++in;
        --in_left;
    }
    // Flush a stateful encoder (ISO-2022-JP) back to its initial state.
    iconv(converter, nullptr, nullptr, &write, &out_left);
    // Drops the unused part of the buffer, so it must follow the flush, which can still move the
    // write pointer.
    out.resize(static_cast<std::size_t>(write - out.data()));
    iconv_close(converter);
    return out;
}

// The detector's name for the encoding of the bytes; empty when it found none.
std::string detect_encoding(std::string_view bytes)
{
    std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(), uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
        return {};
    // Tells the detector that no more data follows, which lets it settle on an answer before the
    // name is asked for.
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    // The name belongs to the detector, which is freed on return, so it is copied out.
    return name ? std::string(name) : std::string {};
}

// Bytes in one of the encodings of the table above.
std::string decode_as(std::string_view encoding, std::string_view bytes)
{
    if (encoding == "UTF-8")
        return decode_utf8_replacing(bytes);
    if (encoding == "UTF-16LE" || encoding == "UTF-16BE")
        return decode_utf16(bytes, encoding == "UTF-16BE");
    // These encodings are never decoded: a body of any length becomes a single U+FFFD, and an
    // empty one stays empty.
    if (encoding == "replacement") {
        std::string out;
        if (!bytes.empty())
            append_utf8(out, REPLACEMENT);
        return out;
    }
    if (encoding == "x-user-defined")
        return decode_user_defined(bytes);
    // The lookup result is used unchecked, so the encoding must be a name from the table, as
    // encoding_for_label returns it. If iconv lacks the encoding, the bytes are read as UTF-8 with
    // replacements.
    auto converted = decode_iconv(bytes, find_encoding(encoding)->iconv_name);
    return converted ? std::move(*converted) : decode_utf8_replacing(bytes);
}

// A body that declares no encoding and is not UTF-8, decoded with the
// detector's guess. Its names are mostly labels of the table; the few beyond
// them (IBM855, VISCII, ...) go to iconv as they are.
std::string decode_detected(std::string_view bytes, std::optional<std::string>& encoding)
{
    auto guess = detect_encoding(bytes);
    auto named = encoding_for_label(guess);
    if (named == "replacement")
        named = {}; // the table blanks these for web content; iconv reads a detected one
    // Tries the detector's own name with iconv. The guess is reported only if iconv could open it;
    // otherwise the UTF-8 fallback below is both used and reported.
    if (named.empty() && !guess.empty()) {
        if (auto converted = decode_iconv(bytes, guess.c_str())) {
            encoding = std::move(guess);
            return std::move(*converted);
        }
    }
    if (named.empty())
        named = "UTF-8";
    encoding = std::string(named);
    return decode_as(named, bytes);
}

bool is_http_token_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty text is no token, so a media type such as "/html" or "text/" is refused.
bool is_http_token(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), is_http_token_char);
}

std::string_view trim_http_space(std::string_view text)
{
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

}

std::optional<std::string> charset_of(std::string_view content_type)
{
    for (char c : content_type) {
        // Tab is the one control character let through. Bytes from 0x80 up are refused whether
        // char is signed, where they are negative, or unsigned, where they exceed 0x7E.
        if (c != '\t' && (c < 0x20 || c > 0x7E))
            return std::nullopt;
    }
    auto rest = trim_http_space(content_type);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos || !is_http_token(rest.substr(0, slash)))
        return std::nullopt;
    rest.remove_prefix(slash + 1);
    auto semicolon = rest.find(';');
    // With no semicolon, substr runs to the end, and the loop below is then skipped.
    if (!is_http_token(trim_http_space(rest.substr(0, semicolon))))
        return std::nullopt;
    // At the top of each pass semicolon is the offset in rest of the separator before the next
    // parameter. For "html; charset=utf-8" the first pass cuts rest to "charset=utf-8".
    while (semicolon != std::string_view::npos) {
        rest.remove_prefix(semicolon + 1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        auto end = rest.find_first_of(";=");
        // Only the name is lowercased. It is not trimmed at its end, so "charset =utf-8" does not
        // match.
        auto name = ascii_lower(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        // A parameter without "=" is skipped, and its semicolon starts the next pass.
        if (rest[end] == ';') {
            semicolon = end;
            continue;
        }
        rest.remove_prefix(end + 1);
        std::string value;
        if (!rest.empty() && rest.front() == '"') {
            // Reads a quoted value, where a semicolon is ordinary text and a backslash makes the
            // next character literal.
            std::size_t i = 1;
            for (; i < rest.size() && rest[i] != '"'; ++i) {
                if (rest[i] == '\\' && i + 1 < rest.size())
                    ++i;
                value += rest[i];
            }
            // Steps past the closing quote; min covers a value whose quote is never closed. Text
            // between the quote and the next semicolon is ignored.
            rest.remove_prefix(std::min(i + 1, rest.size()));
            semicolon = rest.find(';');
        } else {
            semicolon = rest.find(';');
            value = std::string(trim_http_space(rest.substr(0, semicolon)));
        }
        // The first charset with a value wins; an empty one is passed over and a later one may
        // still answer.
        if (name == "charset" && !value.empty())
            return value;
    }
    return std::nullopt;
}

std::string_view encoding_for_label(std::string_view label)
{
    auto key = ascii_lower(trim_http_space(label));
    // Built on the first call and kept. Its views point into ENCODINGS, which lives as long as the
    // program, so the returned name outlives the local key.
    static const auto table = [] {
        std::unordered_map<std::string_view, std::string_view> labels;
        for (const auto& encoding : ENCODINGS) {
            for (auto name : encoding.labels)
                labels.emplace(name, encoding.name);
        }
        return labels;
    }();
    auto found = table.find(key);
    return found == table.end() ? std::string_view {} : found->second;
}

DecodedText decode_body(std::string body, std::optional<std::string_view> content_type)
{
    std::string_view encoding = "UTF-8";
    bool declared = false;
    if (content_type) {
        if (auto label = charset_of(*content_type)) {
            // Set even when the label is unknown. Such a body is read as UTF-8 with replacements,
            // and the detector is not asked.
            declared = true;
            if (auto named = encoding_for_label(*label); !named.empty())
                encoding = named;
        }
    }
    std::string_view bytes(body);
    // A byte-order mark outranks the Content-Type. It is cut from the bytes here and counts as a
    // declaration, so it also rules out detection.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        encoding = "UTF-8";
        bytes.remove_prefix(3);
        declared = true;
    } else if (bytes.starts_with("\xFF\xFE")) {
        encoding = "UTF-16LE";
        bytes.remove_prefix(2);
        declared = true;
    } else if (bytes.starts_with("\xFE\xFF")) {
        encoding = "UTF-16BE";
        bytes.remove_prefix(2);
        declared = true;
    }

    DecodedText decoded;
    if (encoding == "UTF-8" && simdjson::validate_utf8(bytes.data(), bytes.size())) {
        // The offset is 3 after a UTF-8 byte-order mark and otherwise 0. It is taken before the
        // move because a short string keeps its characters inside the object, so a view of body
        // would not follow them into storage.
        auto offset = static_cast<std::size_t>(bytes.data() - body.data());
        auto size = bytes.size();
        decoded.storage = std::move(body);
        decoded.text = std::string_view(decoded.storage).substr(offset, size);
        return decoded;
    }
    // Detection is left for bytes that failed the UTF-8 check above and that neither a charset nor
    // a byte-order mark described.
    if (encoding == "UTF-8" && !declared)
        decoded.storage = decode_detected(bytes, decoded.detected_encoding);
    else
        decoded.storage = decode_as(encoding, bytes);
    decoded.text = decoded.storage;
    return decoded;
}

}
