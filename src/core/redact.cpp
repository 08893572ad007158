#include "core/redact.h"

#include <array>
#include <cctype>

namespace kemra {

namespace {

constexpr std::array<std::string_view, 3> SECRET_KEYS { "password", "username", "token" };
constexpr std::array<std::string_view, 4> XTREAM_PATH_KINDS { "/live/", "/movie/", "/series/", "/timeshift/" };

bool is_space(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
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
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// user:pass@ between "://" and the host.
std::string redact_user_info(std::string_view text)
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
        std::size_t end = authority;
        std::size_t at = std::string_view::npos;
        while (end < text.size()) {
            char c = text[end];
            if (c == '/' || c == '?' || c == '#' || ends_token(c))
                break;
            if (c == '@')
                at = end;
            ++end;
        }
        if (at != std::string_view::npos) {
            out.append(REDACTED);
            out.append(text.substr(at, end - at));
        } else {
            out.append(text.substr(authority, end - authority));
        }
        pos = end;
    }
    return out;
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

bool is_segment_char(char c)
{
    return c != '/' && c != '?' && c != '#' && !ends_token(c);
}

// /live/<user>/<pass>/... and its siblings: both segments go, the rest stays.
std::string redact_xtream_paths(std::string_view text)
{
    std::string out(text);
    for (auto kind : XTREAM_PATH_KINDS) {
        std::size_t pos = 0;
        while ((pos = out.find(kind, pos)) != std::string::npos) {
            std::size_t user_start = pos + kind.size();
            std::size_t user_end = user_start;
            while (user_end < out.size() && is_segment_char(out[user_end]))
                ++user_end;
            if (user_end == user_start || user_end >= out.size() || out[user_end] != '/') {
                pos = user_start;
                continue;
            }
            std::size_t pass_start = user_end + 1;
            std::size_t pass_end = pass_start;
            while (pass_end < out.size() && is_segment_char(out[pass_end]))
                ++pass_end;
            if (pass_end == pass_start || pass_end >= out.size() || out[pass_end] != '/') {
                pos = user_start;
                continue;
            }
            std::string replacement = std::string(REDACTED) + "/" + std::string(REDACTED);
            out.replace(user_start, pass_end - user_start, replacement);
            pos = user_start + replacement.size();
        }
    }
    return out;
}

}

std::string redact_url(std::string_view url)
{
    return redact_text(url);
}

std::string redact_text(std::string_view text)
{
    return redact_xtream_paths(redact_secret_values(redact_user_info(text)));
}

}
