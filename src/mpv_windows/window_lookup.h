#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

// Finding mpv's own X11 window, which it creates inside the window given as
// its --wid. Each call opens its own display connection, so any thread may call.
namespace kemra::mpv_windows {

inline constexpr std::string_view MPV_WINDOW_TITLE = "KEMRA_MPV_MAIN";

// The window still exists and its class is "mpv" (ASCII case ignored).
bool is_mpv_window(std::uint64_t window);

// The first window of the process with class "mpv": among the parent's
// descendants when a parent is given, else (or when none is found there)
// anywhere on the display.
std::optional<std::uint64_t> find_mpv_window_by_pid(std::optional<std::uint64_t> parent, pid_t pid);

// The first descendant titled exactly `title`; for mpv's own title also the
// only descendant of class "mpv" when no title matched.
std::optional<std::uint64_t> find_child_window_by_title(std::uint64_t parent, std::string_view title);

}
