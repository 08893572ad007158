#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kemra::raw_hid_gamepad {

// Finds the resting stick centres of one pad from its first reports: the
// median of up to 100 samples, or of what came within 500 ms. With no sample
// in that time the centres stay 128.
class StickCalibration {
public:
    static constexpr std::size_t SAMPLES = 100;
    static constexpr auto WINDOW = std::chrono::milliseconds(500);

    struct Result {
        std::array<float, 4> centres;
        std::size_t samples;
    };

    // One parsed report, `elapsed` after the reader started. Answers the
    // centres once, when calibration ends with samples.
    std::optional<Result> add(const std::array<std::uint8_t, 4>& sticks, std::chrono::milliseconds elapsed);

    bool calibrated() const { return m_calibrated; }
    const std::array<float, 4>& centres() const { return m_centres; }

private:
    bool m_calibrated { false };
    std::array<float, 4> m_centres { 128.0F, 128.0F, 128.0F, 128.0F };
    std::array<std::vector<std::uint8_t>, 4> m_samples;
};

// (b − centre) / 128 for X, (centre − b) / 128 for Y (up is positive), in -1..1.
std::array<float, 4> stick_values(const std::array<std::uint8_t, 4>& sticks, const std::array<float, 4>& centres);

}
