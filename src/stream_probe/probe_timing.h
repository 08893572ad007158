#pragma once

#include <chrono>

namespace kemra::stream_probe {

// Probe time-outs and sample lengths: seconds with fractions.
using Seconds = std::chrono::duration<double>;

inline std::chrono::milliseconds whole_milliseconds(Seconds duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration);
}

}
