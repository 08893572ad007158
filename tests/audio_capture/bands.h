#pragma once

#include <cmath>
#include <cstddef>

namespace kemra::audio_capture {

// The band of the 64 (30 Hz to 14 kHz, logarithmic) whose frequencies hold `hz`.
inline std::size_t band_of(double hz)
{
    return static_cast<std::size_t>(std::floor(64.0 * std::log(hz / 30.0) / std::log(466.66666)));
}

}
