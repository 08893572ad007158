/*
 * Picks the device name for Jellyfin servers and turns values into text for scripts and log lines.
 * machine_name hands the real host name and environment to machine_name_from, which takes the
 * first source that usable accepts. The functions share no state.
 */
#include "jellyfin_web/text_helpers.h"

#include "core/unicode_space.h"

#include <fmt/format.h>
#include <glib.h>

#include <cstdlib>
#include <unistd.h>

namespace kemra::jellyfin_web {

namespace {

bool usable(const std::optional<std::string>& text)
{
    // The validation gets an explicit length, so a NUL byte inside the text makes it invalid too.
    // It runs first so that the trimming sees valid UTF-8 only.
    return text && g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)
        && !trim_unicode_space(*text).empty();
}

std::optional<std::string> host_name()
{
    // gethostname may leave a cut-off name unterminated; the zeroed buffer and the one byte held
    // back keep the string terminated.
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return std::nullopt;
    return std::string(buffer);
}

}

std::string machine_name_from(std::optional<std::string> host,
    const std::function<std::optional<std::string>(const char*)>& environment)
{
    if (usable(host))
        return *host;
    for (const char* name : { "COMPUTERNAME", "HOSTNAME" }) {
        auto value = environment(name);
        if (usable(value))
            return *value;
    }
    return "Kemra";
}

std::string machine_name()
{
    return machine_name_from(host_name(), [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}

std::string json_escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // A single pass over the input, so a backslash added here is not escaped again: a"b becomes
    // a\"b.
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

std::string option_text(const std::optional<std::string>& value)
{
    if (!value)
        return "None";
    std::string out = "Some(\"";
    for (char c : *value) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\")";
}

std::string option_text(const std::optional<std::uint64_t>& value)
{
    return value ? fmt::format("Some({})", *value) : "None";
}

std::string shortest_number(double value)
{
    return fmt::format("{}", value);
}

}
