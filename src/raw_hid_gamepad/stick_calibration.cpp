/*
 * Averages out where a pad's sticks rest, then turns raw stick bytes into values from -1 to 1
 * around those centres. Reports go in one at a time until enough have come or the time is up.
 */
#include "raw_hid_gamepad/stick_calibration.h"

#include <algorithm>

namespace kemra::raw_hid_gamepad {

namespace {

// Needs at least one value. An even count averages the middle two: 127 and 128 give 127.5.
float median(std::vector<std::uint8_t> values)
{
    std::sort(values.begin(), values.end());
    auto middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (static_cast<float>(values[middle - 1]) + static_cast<float>(values[middle])) / 2.0F;
}

}

std::optional<StickCalibration::Result> StickCalibration::add(
    const std::array<std::uint8_t, 4>& sticks, std::chrono::milliseconds elapsed)
{
    if (m_calibrated)
        return std::nullopt;
    auto stored = m_samples[0].size();
    // The report that ends calibration is not sampled itself: after 100 samples, the 101st call
    // answers.
    if (stored >= SAMPLES || (elapsed >= WINDOW && stored > 0)) {
        for (std::size_t axis = 0; axis < 4; ++axis)
            m_centres[axis] = median(m_samples[axis]);
        m_calibrated = true;
        for (auto& samples : m_samples)
            samples = {};
        return Result { m_centres, stored };
    }
    if (elapsed >= WINDOW) {
        m_calibrated = true; // nothing to go by: the nominal centre
        return std::nullopt;
    }
    for (std::size_t axis = 0; axis < 4; ++axis)
        m_samples[axis].push_back(sticks[axis]);
    return std::nullopt;
}

std::array<float, 4> stick_values(const std::array<std::uint8_t, 4>& sticks, const std::array<float, 4>& centres)
{
    std::array<float, 4> values {};
    for (std::size_t axis = 0; axis < 4; ++axis) {
        float raw = sticks[axis];
        // Axes 1 and 3 are flipped. With a centre of 120, a raw 255 on axis 0 gives 135 / 128,
        // about 1.05, hence the clamp.
        float value = axis % 2 == 0 ? (raw - centres[axis]) / 128.0F : (centres[axis] - raw) / 128.0F;
        values[axis] = std::clamp(value, -1.0F, 1.0F);
    }
    return values;
}

}
