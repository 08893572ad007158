/*
 * Maps player diagnostics to messages by searching lower-cased text. One function looks for a
 * numeric status after a marker in a log line, the other tests an end-of-file error for known
 * words in a fixed order. Both draw on the same message constants and keep no state between calls.
 */
#include "mpv_error_parse/error_messages.h"

#include <fmt/format.h>
#include <glib.h>

#include <charconv>
#include <cstdint>
#include <memory>

namespace kemra::mpv_error_parse {

namespace {

// GLib allocates these strings, so they must be released with g_free and not with delete.
struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// Full Unicode lower-casing; text that is not UTF-8 is first made valid so a
// stray byte in a log line cannot hide the code after it.
std::string unicode_lower(std::string_view text)
{
    // The length is passed because a string_view need not end in a null byte; the copy does, so
    // the next call can use -1.
    GText valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
    GText lower(g_utf8_strdown(valid.get(), -1));
    return lower ? std::string(lower.get()) : std::string();
}

// Splits at Unicode white space; runs of it count as one separator.
template <typename Visit>
bool for_each_piece(std::string_view text, Visit visit)
{
    // piece marks the start of the current piece and is null between pieces. The text must be
    // valid UTF-8, since stepping relies on each lead byte; the caller passes the output of
    // unicode_lower. A visitor that returns true ends the walk.
    const char* end = text.data() + text.size();
    const char* piece = nullptr;
    for (const char* p = text.data(); p < end;) {
        const char* next = g_utf8_next_char(p);
        bool space = g_unichar_isspace(g_utf8_get_char(p));
        if (space && piece) {
            if (visit(std::string_view(piece, static_cast<std::size_t>(p - piece))))
                return true;
            piece = nullptr;
        } else if (!space && !piece) {
            piece = p;
        }
        p = next;
    }
    // A piece that reaches the end of the text has no space after it to trigger the visit in the
    // loop.
    return piece && visit(std::string_view(piece, static_cast<std::size_t>(end - piece)));
}

std::string_view trim_chars(std::string_view text, char c)
{
    while (!text.empty() && text.front() == c)
        text.remove_prefix(1);
    while (!text.empty() && text.back() == c)
        text.remove_suffix(1);
    return text;
}

// A decimal number that fits 16 unsigned bits, with an optional leading "+".
std::optional<std::uint16_t> status_number(std::string_view piece)
{
    if (piece.starts_with('+'))
        piece.remove_prefix(1);
    if (piece.empty() || piece.front() == '+' || piece.front() == '-')
        return std::nullopt;
    std::uint16_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // The whole piece must be digits, so "404x" is refused, and 65940 is reported as out of range
    // instead of wrapping round to 404.
    if (error != std::errc() || end != piece.data() + piece.size())
        return std::nullopt;
    return value;
}

std::string message_for_code(std::uint16_t code)
{
    switch (code) {
    case 401:
        return std::string(MESSAGE_401);
    case 403:
        return std::string(MESSAGE_403);
    case 404:
        return std::string(MESSAGE_404);
    default:
        return fmt::format("HTTP Error ({}): Unable to load stream", code);
    }
}

}

std::optional<std::string> parse_http_error(std::string_view text)
{
    static constexpr std::string_view MARKER = "http error";
    auto lower = unicode_lower(text);
    auto at = lower.find(MARKER);
    if (at == std::string::npos)
        return std::nullopt;
    std::optional<std::uint16_t> code;
    for_each_piece(std::string_view(lower).substr(at + MARKER.size()), [&](std::string_view piece) {
        // For "HTTP Error 404: Not Found" the first piece is "404:", which trims to 404.
        auto number = status_number(trim_chars(trim_chars(piece, ':'), ','));
        // A number outside the range does not end the search: "http error 12 503" yields 503.
        if (number && *number >= 400 && *number <= 599) {
            code = number;
            return true;
        }
        return false;
    });
    if (!code)
        return std::nullopt;
    return message_for_code(*code);
}

std::optional<std::string> classify_end_file_error(std::string_view reason, std::string_view error_text)
{
    if (reason != "error")
        return std::nullopt;
    auto lower = unicode_lower(error_text);
    auto contains = [&](std::string_view needle) { return lower.find(needle) != std::string::npos; };
    // The first match wins, so the order is part of the result: a text with both 403 and 404 gives
    // the 403 message, and "unsupported" counts only when no status matched.
    if (contains("403") || contains("forbidden"))
        return std::string(MESSAGE_403);
    if (contains("401") || contains("unauthorized"))
        return std::string(MESSAGE_401);
    if (contains("404"))
        return std::string(MESSAGE_404);
    if (contains("demuxer") || contains("unsupported"))
        return std::string(MESSAGE_INVALID_CONTENT);
    // The original text is quoted, not the lower-cased copy, so its capitals are kept.
    if (!error_text.empty())
        return fmt::format("Stream Error: {}", error_text);
    return std::string(MESSAGE_UNKNOWN);
}

}
