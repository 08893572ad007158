#pragma once

#include "core/json.h"
#include "core/result.h"
#include "mpv_popout/popout_mpv_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::mpv_popout {

inline constexpr std::string_view POPOUT_OPENED = "popout-opened";
inline constexpr std::string_view POPOUT_CLOSED = "popout-closed";
inline constexpr std::string_view POPOUT_NOT_RUNNING = "Popout not running";
inline constexpr std::string_view POPOUT_NOT_ANSWERING = "Pop-out player is not answering";

// The address a pop-out may play (the main player's rule), else why not:
// "Pop-out URL refused: <reason>".
Result<void> check_popout_url(std::string_view url);

// Closes any running pop-out, starts a new mpv in its own window and loads
// `url` in it once its socket is open. Opens run one at a time.
Result<void> open_popout(shell::AppHandle& app, PopoutMpvState& state, const std::string& url, bool always_on_top,
    const std::string& custom_params);

// Takes the record out, stops its process and always sends "popout-closed".
void terminate_popout(shell::AppHandle& app, PopoutMpvState& state);

// The process `pid` has ended: only a record of that very process is taken
// out (and "popout-closed" sent), so a slow-dying old pop-out never ends a
// newer one.
void popout_process_ended(shell::AppHandle& app, PopoutMpvState& state, std::uint32_t pid);

enum class PopoutSend { Sent, NotRunning, NotAnswering };

// Queues one command for the running pop-out without waiting: NotRunning when
// there is no record or no command channel, NotAnswering when mpv has stopped
// reading and its queue is full (nothing is sent then).
PopoutSend send_popout_command(PopoutMpvState& state, std::string_view name, const std::vector<Json>& arguments);

// The first top-level window of the process whose class is exactly "mpv".
std::optional<std::uint64_t> find_popout_window(std::uint32_t pid);

// Keeps the window above others, or not; "SetWindowPos failed: {}" when the
// request cannot be made.
Result<void> position_popout_window(std::uint64_t window, bool on_top);

// Sends "ontop" to mpv, then sets the window's stacking (searching once more
// for a window not found at open); POPOUT_NOT_ANSWERING when mpv does not
// take the command.
Result<void> set_popout_always_on_top(PopoutMpvState& state, bool on_top);

bool popout_running(PopoutMpvState& state);

// At the end of the program: a pop-out still running is stopped.
void stop_popout_at_exit(shell::AppHandle& app);

}
