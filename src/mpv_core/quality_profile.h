#pragma once

#include <span>
#include <string_view>

namespace kemra::mpv_core {

// The picture quality profiles: options for the launch list, and the
// properties set on the running player before each load. Names are compared
// exactly; "balanced" and every other name mean no entries.
struct QualityProfile {
    std::span<const std::string_view> launch_options; // without the leading "--"
    std::span<const std::string_view> properties;     // name=value
};

namespace detail {
inline constexpr std::string_view PERFORMANCE_ENTRIES[] = { "scale=bilinear", "cscale=bilinear", "dscale=bilinear",
    "dither=no", "deband=no", "vd-lavc-fast=yes", "interpolation=no", "hdr-compute-peak=no" };
inline constexpr std::string_view QUALITY_LAUNCH[] = { "profile=gpu-hq", "deband-iterations=2", "hdr-compute-peak=yes" };
inline constexpr std::string_view QUALITY_PROPERTIES[] = { "scale=ewa_lanczossharp", "cscale=ewa_lanczossharp",
    "dscale=mitchell", "correct-downscaling=yes", "linear-downscaling=yes", "sigmoid-upscaling=yes", "deband=yes",
    "dither-depth=auto", "deband-iterations=2", "hdr-compute-peak=yes" };
}

inline QualityProfile quality_profile(std::string_view name)
{
    if (name == "performance")
        return { detail::PERFORMANCE_ENTRIES, detail::PERFORMANCE_ENTRIES };
    if (name == "quality")
        return { detail::QUALITY_LAUNCH, detail::QUALITY_PROPERTIES };
    return {};
}

inline constexpr std::string_view QUALITY_SETTING = "mpvQuality";

}
