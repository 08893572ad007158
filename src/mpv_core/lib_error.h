#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

// The texts that stand for a failed libmpv call inside the player's messages.
namespace kemra::mpv_core::lib_error {

inline constexpr std::string_view NUL_IN_TEXT = "Null";
inline constexpr std::string_view INVALID_UTF8 = "InvalidUtf8";

inline std::string raw(int code)
{
    return fmt::format("Raw({})", code);
}

inline std::string version_mismatch(unsigned long linked, unsigned long loaded)
{
    return fmt::format("VersionMismatch {{ linked: {}, loaded: {} }}", linked, loaded);
}

}
