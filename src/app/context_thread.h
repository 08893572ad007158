#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kemra::app {

inline constexpr std::size_t CONTEXT_STACK_BYTES = 8 * 1024 * 1024;
inline constexpr const char* CONTEXT_THREAD_NAME = "app-context";

enum class ContextBuild : std::uint8_t {
    Built,
    ThreadUnavailable, // the thread could not be started
    Failed,            // `build` ended abnormally (threw)
};

// Runs `build` on a thread of its own with an 8 MiB stack and waits for it, so
// deep set-up work never depends on the main thread's stack limit.
ContextBuild build_on_context_thread(const std::function<void()>& build);

}
