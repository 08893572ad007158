#include "core/redact.h"

#include <array>
#include <cctype>

namespace kemra {

namespace {

constexpr std::array<std::string_view, 8> SECRET_KEYS { "password", "username", "token", "play_token", "mac", "api_key",
    "client_secret", "refresh_token" };
// Request headers and body fields that carry a service's key, a login or a
// token, in the "Name: value" form of a logged header, the "name": "value"
// form of a JSON object and the ["name", "value"] form of a header pair list.
constexpr std::array<std::string_view, 10> SECRET_FIELDS { "api-key", "x-api-key", "trakt-api-key", "authorization",
    "client_secret", "refresh_token", "password", "x-emby-token", "accesstoken", "pw" };
constexpr std::array<std::string_view, 4> XTREAM_PATH_KINDS { "/live/", "/movie/", "/series/", "/timeshift/" };

bool is_space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool is_alnum(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Characters that end a URL inside free text.
bool ends_token(char c)
{
    return is_space(c) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_key)
{
    if (text.size() != lower_key.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != lower_key[i])
            return false;
    }
    return true;
}

bool is_secret_key(std::string_view key)
{
    for (auto secret : SECRET_KEYS) {
        if (equals_ignoring_case(key, secret))
            return true;
    }
    return false;
}

// What may stand before a key: a query or form separator, or the start of a word.
bool is_pair_separator(char c)
{
    return c == '?' || c == '&' || c == ';' || c == ',' || c == '(' || c == '[' || ends_token(c);
}

bool is_key_char(char c)
{
    return is_alnum(c) || c == '_' || c == '-';
}

bool is_segment_char(char c)
{
    return c != '/' && c != '?' && c != '#' && !ends_token(c);
}

// Where the authority after "://" ends.
std::size_t authority_end(std::string_view text, std::size_t authority)
{
    std::size_t end = authority;
    while (end < text.size() && is_segment_char(text[end]))
        ++end;
    return end;
}

// Copies `text`, handing each address's authority (after "://") to
// `rewrite(out, authority, end)`, which appends what stands for the text from
// `authority` on and answers where copying goes on (at least `end`).
template <typename Rewrite>
std::string rewrite_authorities(std::string_view text, Rewrite rewrite)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto scheme_end = text.find("://", pos);
        if (scheme_end == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        std::size_t authority = scheme_end + 3;
        out.append(text.substr(pos, authority - pos));
        pos = rewrite(out, authority, authority_end(text, authority));
    }
    return out;
}

// user:pass@ between "://" and the host; the last @ ends it, so an unencoded
// @ inside the password goes too.
std::string redact_user_info(std::string_view text)
{
    return rewrite_authorities(text, [text](std::string& out, std::size_t authority, std::size_t end) {
        auto at = text.substr(authority, end - authority).rfind('@');
        if (at != std::string_view::npos && at > 0) {
            out.append(REDACTED);
            out.append(text.substr(authority + at, end - authority - at));
        } else {
            out.append(text.substr(authority, end - authority));
        }
        return end;
    });
}

// key=value pairs of queries and form bodies: the value runs to the next
// separator of the pair list or the end of the token.
std::string redact_secret_values(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto eq = text.find('=', pos);
        if (eq == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        std::size_t key_start = eq;
        while (key_start > pos && is_key_char(text[key_start - 1]))
            --key_start;
        bool at_pair_start = key_start == 0 || is_pair_separator(text[key_start - 1]);
        std::string_view key = text.substr(key_start, eq - key_start);
        out.append(text.substr(pos, eq + 1 - pos));
        pos = eq + 1;
        if (key.empty() || !at_pair_start || !is_secret_key(key))
            continue;
        // Token="..." of a MediaBrowser authorization value: the quotes stay.
        if (pos < text.size() && text[pos] == '"') {
            std::size_t end = pos + 1;
            while (end < text.size() && text[end] != '"')
                end += text[end] == '\\' && end + 1 < text.size() ? 2 : 1;
            if (end < text.size() && end > pos + 1) {
                out.append("\"").append(REDACTED).append("\"");
                pos = end + 1;
            }
            continue;
        }
        std::size_t value_end = pos;
        while (value_end < text.size() && text[value_end] != '&' && text[value_end] != '#'
            && text[value_end] != ';' && !ends_token(text[value_end]))
            ++value_end;
        if (value_end > pos)
            out.append(REDACTED);
        pos = value_end;
    }
    return out;
}

// The length of the secret field name standing at `pos` as a whole word, or 0.
std::size_t field_name_at(std::string_view text, std::size_t pos)
{
    for (auto name : SECRET_FIELDS) {
        std::size_t end = pos + name.size();
        if (end > text.size() || !equals_ignoring_case(text.substr(pos, name.size()), name))
            continue;
        if (end == text.size() || !is_key_char(text[end]))
            return name.size();
    }
    return 0;
}

bool ends_field_value(char c)
{
    return c == '\r' || c == '\n' || c == ',' || c == ';' || c == '}' || c == ']' || c == '"' || c == '\'';
}

std::size_t skip_blanks(std::string_view text, std::size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    return pos;
}

// Where the value of a secret field starts, when a field name (quoted or bare)
// and its separator stand at `pos`; npos otherwise. A comma separates only a
// quoted name from its value (a header pair list).
std::size_t field_value_start(std::string_view text, std::size_t pos)
{
    char quote = text[pos] == '"' || text[pos] == '\'' ? text[pos] : '\0';
    std::size_t name = pos + (quote != '\0' ? 1 : 0);
    std::size_t length = name < text.size() ? field_name_at(text, name) : 0;
    if (length == 0)
        return std::string_view::npos;
    std::size_t cursor = name + length;
    if (quote != '\0') {
        if (cursor >= text.size() || text[cursor] != quote)
            return std::string_view::npos;
        ++cursor;
    }
    cursor = skip_blanks(text, cursor);
    if (cursor >= text.size() || (text[cursor] != ':' && (quote == '\0' || text[cursor] != ',')))
        return std::string_view::npos;
    return skip_blanks(text, cursor + 1);
}

// The values of secret headers and body fields; a quoted value keeps its
// quotes, a bare one runs to the end of the line or of the list item.
std::string redact_secret_fields(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool at_word_start = pos == 0 || !is_key_char(text[pos - 1]);
        std::size_t value = at_word_start ? field_value_start(text, pos) : std::string_view::npos;
        if (value != std::string_view::npos && value < text.size()) {
            char quote = text[value];
            if (quote == '"' || quote == '\'') {
                std::size_t end = value + 1;
                while (end < text.size() && text[end] != quote)
                    end += text[end] == '\\' && end + 1 < text.size() ? 2 : 1;
                if (end < text.size() && end > value + 1) {
                    out.append(text.substr(pos, value + 1 - pos)).append(REDACTED).push_back(quote);
                    pos = end + 1;
                    continue;
                }
            } else {
                std::size_t end = value;
                while (end < text.size() && !ends_field_value(text[end]))
                    ++end;
                if (end > value) {
                    out.append(text.substr(pos, value - pos)).append(REDACTED);
                    pos = end;
                    continue;
                }
            }
        }
        out.push_back(text[pos++]);
    }
    return out;
}

std::size_t segment_end(std::string_view text, std::size_t start)
{
    while (start < text.size() && is_segment_char(text[start]))
        ++start;
    return start;
}

bool kind_at(std::string_view text, std::size_t pos, std::string_view kind)
{
    return text.size() - pos >= kind.size() && equals_ignoring_case(text.substr(pos, kind.size()), kind);
}

// /live/<user>/<pass>/... and its siblings: both segments go, the rest stays.
std::string redact_xtream_paths(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::string_view kind;
        if (text[pos] == '/') {
            for (auto candidate : XTREAM_PATH_KINDS) {
                if (kind_at(text, pos, candidate))
                    kind = candidate;
            }
        }
        if (kind.empty()) {
            out.push_back(text[pos++]);
            continue;
        }
        std::size_t user_start = pos + kind.size();
        std::size_t user_end = segment_end(text, user_start);
        std::size_t pass_start = user_end + 1;
        std::size_t pass_end = user_end < text.size() && text[user_end] == '/' ? segment_end(text, pass_start) : pass_start;
        bool shaped = user_end > user_start && user_end < text.size() && text[user_end] == '/' && pass_end > pass_start
            && pass_end < text.size() && text[pass_end] == '/';
        out.append(text.substr(pos, user_start - pos));
        if (shaped) {
            out.append(REDACTED).append("/").append(REDACTED);
            pos = pass_end;
        } else {
            pos = user_start;
        }
    }
    return out;
}

// What may follow a stream id in free text: sentence punctuation only.
bool is_trailing_punctuation(std::string_view rest)
{
    for (char c : rest) {
        if (c != '.' && c != ',' && c != ';' && c != ':' && c != '!' && c != ')' && c != ']' && c != '}')
            return false;
    }
    return true;
}

// The last segment of a short stream address: a numeric id, perhaps with a
// file extension, perhaps followed by punctuation of the surrounding text.
bool is_stream_id(std::string_view segment)
{
    std::size_t digits = 0;
    while (digits < segment.size() && is_digit(segment[digits]))
        ++digits;
    if (digits == 0)
        return false;
    auto rest = segment.substr(digits);
    if (rest.size() >= 2 && rest[0] == '.' && is_alnum(rest[1])) {
        std::size_t ext = 1;
        while (ext < rest.size() && ext <= 5 && is_alnum(rest[ext]))
            ++ext;
        if (is_trailing_punctuation(rest.substr(ext)))
            return true;
    }
    return is_trailing_punctuation(rest);
}

// scheme://host[:port]/<user>/<pass>/<id>: exactly three segments with a
// numeric last one, the address form many playlists give live streams.
// Ordinary addresses rarely take that exact shape.
std::string redact_short_stream_paths(std::string_view text)
{
    return rewrite_authorities(text, [text](std::string& out, std::size_t authority, std::size_t path) {
        out.append(text.substr(authority, path - authority));
        if (path == authority || path >= text.size() || text[path] != '/')
            return path;
        std::size_t bounds[4] { path + 1 };
        std::size_t count = 0;
        std::size_t cursor = path;
        while (cursor < text.size() && text[cursor] == '/' && count < 4) {
            std::size_t end = segment_end(text, cursor + 1);
            if (count < 3)
                bounds[count] = cursor + 1;
            ++count;
            cursor = end;
        }
        bool three = count == 3 && (cursor >= text.size() || text[cursor] != '/');
        if (!three)
            return path;
        std::string_view user = text.substr(bounds[0], bounds[1] - 1 - bounds[0]);
        std::string_view pass = text.substr(bounds[1], bounds[2] - 1 - bounds[1]);
        std::string_view id = text.substr(bounds[2], cursor - bounds[2]);
        if (user.empty() || pass.empty() || !is_stream_id(id))
            return path;
        out.append("/").append(REDACTED).append("/").append(REDACTED).append("/").append(id);
        return cursor;
    });
}

}

std::string redact_url(std::string_view url)
{
    return redact_text(url);
}

std::string redact_text(std::string_view text)
{
    return redact_short_stream_paths(
        redact_xtream_paths(redact_secret_values(redact_user_info(redact_secret_fields(text)))));
}

std::string url_scheme_and_host(std::string_view url)
{
    auto separator = url.find("://");
    if (separator == std::string_view::npos)
        return std::string(url);
    auto authority = url.substr(separator + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    auto host = authority;
    if (host.starts_with('[')) {
        host = host.substr(0, host.find(']') + 1);
    } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return std::string(url.substr(0, separator + 3)) + std::string(host);
}

}
