#pragma once

#include <sys/types.h>

#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// One top-level window of a process, as the window list shows it.
struct TopLevelWindow {
    std::uint64_t id { 0 };
    std::string class_name; // the class part of WM_CLASS, as written
    bool visible { false };
};

// The top-level windows whose _NET_WM_PID is `pid`, in list order: those the
// window manager lists in _NET_CLIENT_LIST, else (no window manager) the
// root's children. Empty without a display.
std::vector<TopLevelWindow> top_level_windows_of(pid_t pid);

// Asks the window manager to add or remove _NET_WM_STATE_ABOVE on the window;
// fails when the display, the window or the request fails.
Result<void> set_window_above(std::uint64_t window, bool above);

}
