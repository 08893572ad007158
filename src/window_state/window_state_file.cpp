/*
 * Turns the window record into JSON text and back, and moves that text to and from disk. Reading
 * runs from the file's bytes through the parser into range-checked members; writing formats the
 * complete record first and then hands it over for one replacement of the file. The parser says
 * which member was wrong, but the file reader drops that message and answers none.
 */
#include "window_state/window_state_file.h"

#include "core/json_parse.h"
#include "core/read_file.h"
#include "platform/paths.h"
#include "shell/app_handle.h"
#include "shell/store.h"

#include <fmt/format.h>

#include <limits>

namespace kemra::window_state {

namespace {

// Reads a required integer that must fit T. The value is compared as a 64-bit number before it is
// narrowed, so nothing wraps: for a 32-bit unsigned width, 4294967296 fails the unsigned
// comparison and -1 fails the signed one against a minimum of 0. A number written as 800.0 is a
// float and is refused.
template <typename T>
Result<T> integer_member(const Json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end())
        return Error::format("missing `{}`", name);
    if (!found->is_number_integer())
        return Error::format("`{}` is not an integer", name);
    // The integer test above holds for signed and unsigned values alike, so each kind is fetched
    // in its own type; a large unsigned value read as signed could turn negative.
    if (found->is_number_unsigned()) {
        if (found->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return static_cast<T>(found->get<std::uint64_t>());
    } else {
        auto value = found->get<std::int64_t>();
        if (value >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) && value <= static_cast<std::int64_t>(std::numeric_limits<T>::max()))
            return static_cast<T>(value);
    }
    return Error::format("`{}` is out of range", name);
}

// Only absence means false; a member that is present as null or 0 is an error.
Result<bool> flag_member(const Json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end())
        return false;
    if (!found->is_boolean())
        return Error::format("`{}` is not a boolean", name);
    return found->get<bool>();
}

}

std::optional<std::filesystem::path> window_state_path(const shell::AppHandle& app)
{
    if (app.paths().data.empty())
        return std::nullopt;
    return app.paths().data_file(platform::WINDOW_STATE_FILE);
}

Result<WindowState> parse_window_state(std::string_view text)
{
    auto parsed = KEMRA_TRY(parse_json(text));
    if (!parsed.is_object())
        return Error { "window state is not an object" };
    // The first member that fails ends the parse with its error, so a half-filled record is not
    // returned.
    WindowState state;
    state.width = KEMRA_TRY(integer_member<std::uint32_t>(parsed, "width"));
    state.height = KEMRA_TRY(integer_member<std::uint32_t>(parsed, "height"));
    state.x = KEMRA_TRY(integer_member<std::int32_t>(parsed, "x"));
    state.y = KEMRA_TRY(integer_member<std::int32_t>(parsed, "y"));
    state.maximized = KEMRA_TRY(flag_member(parsed, "maximized"));
    state.fullscreen = KEMRA_TRY(flag_member(parsed, "fullscreen"));
    return state;
}

std::string serialize_window_state(const WindowState& state)
{
    // Doubled braces are fmt's escape for literal ones, and fmt writes a bool as true or false,
    // which is valid JSON. Numbers and flags need no escaping.
    return fmt::format(R"({{"width":{},"height":{},"x":{},"y":{},"maximized":{},"fullscreen":{}}})", state.width,
        state.height, state.x, state.y, state.maximized, state.fullscreen);
}

std::optional<WindowState> read_window_state_file(const std::filesystem::path& path)
{
    auto text = read_file_bytes(path);
    if (!text)
        return std::nullopt;
    auto state = parse_window_state(*text);
    if (!state)
        return std::nullopt;
    return state.release_value();
}

Result<void> write_window_state_file(const std::filesystem::path& path, const WindowState& state)
{
    std::error_code error;
    // A folder that already exists leaves the error clear, so repeated saves pass through here.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        return Error::format("Failed to create {}: {}", path.parent_path().string(), error.message());
    return shell::write_file_atomically(path, serialize_window_state(state));
}

}
