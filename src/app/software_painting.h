#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kemra::app {

// WebKit's switch for painting page content on the CPU while it still
// composites with GL.
inline constexpr const char* CPU_PAINTING_VARIABLE = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

struct PaintingProbe {
    // Reads one environment variable; nullopt when unset.
    std::function<std::optional<std::string>(const char* name)> environment;
    std::function<bool()> has_gpu_render_node;
};

// Without a GPU render node, or with Mesa told to render in software, GL runs
// on the CPU: painting through it builds a shader program for every new kind
// of drawing and is slower than painting on the CPU directly, most of all at
// start, when every kind is new. A value the user gave the variable is kept.
bool paint_on_cpu(const PaintingProbe& probe);

// This machine: the process environment and /dev/dri.
PaintingProbe system_painting_probe();

// Sets the variable, for this process and the web processes it starts, when
// paint_on_cpu says so; true when it did. Only while this is the only thread.
bool choose_painting(const PaintingProbe& probe);

}
