#pragma once

#include "core/json.h"
#include "core/result.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemra::shell {
class AppHandle;
}

namespace kemra::proxy {
class StreamRelay;
}

namespace kemra::dvr {

// What the recorder needs of the desktop shell: page events and the settings
// store. Tests hand in a fake.
class RecorderShell {
public:
    virtual ~RecorderShell() = default;
    // Delivers a named event with its payload to every page window.
    virtual Result<void> emit(std::string_view event, const Json& payload) = 0;
    // A top-level key of .settings.dat (absent: none); an error when the store
    // cannot be opened.
    virtual Result<std::optional<Json>> settings_store_value(const std::string& key) = 0;
    // The environment FFmpeg starts with; this process's own unless the
    // shell routes streams through its proxy.
    virtual std::vector<std::string> child_environment();
    // What FFmpeg is handed stream addresses through; none: as they are.
    virtual std::shared_ptr<proxy::StreamRelay> stream_relay() { return nullptr; }
};

// The shell of the running program. `app` outlives every recorder.
std::shared_ptr<RecorderShell> app_recorder_shell(shell::AppHandle& app);

}
