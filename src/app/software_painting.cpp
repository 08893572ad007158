/*
 * Decides from the environment and the render nodes whether pages are painted on the CPU, seeing
 * the machine only through the probe's two functions, so other answers can be supplied in their
 * place.
 */
#include "app/software_painting.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace kemra::app {

namespace {

// Unset, empty, "0" and "false" are off; anything else is on, even "no" or "FALSE".
bool set_to_true(const std::optional<std::string>& value)
{
    return value && !value->empty() && *value != "0" && *value != "false";
}

}

bool paint_on_cpu(const PaintingProbe& probe)
{
    // Being set is enough: "0" or an empty value ends the decision too.
    if (probe.environment(CPU_PAINTING_VARIABLE))
        return false;
    if (set_to_true(probe.environment("LIBGL_ALWAYS_SOFTWARE")))
        return true;
    auto driver = probe.environment("GALLIUM_DRIVER");
    if (driver && (*driver == "llvmpipe" || *driver == "softpipe"))
        return true;
    return !probe.has_gpu_render_node();
}

PaintingProbe system_painting_probe()
{
    return {
        [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        [] {
            std::error_code error;
            // With the error code passed in, a missing folder gives no entries instead of
            // throwing, and so no render node.
            for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
                if (entry.path().filename().string().starts_with("renderD"))
                    return true;
            }
            return false;
        },
    };
}

bool choose_painting(const PaintingProbe& probe)
{
    if (!paint_on_cpu(probe))
        return false;
    return setenv(CPU_PAINTING_VARIABLE, "1", 0) == 0;
}

}
