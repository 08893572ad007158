#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace kemra::gamepad {

using Clock = std::chrono::steady_clock;

// The left stick as a d-pad: a direction past 0.45 presses at once, again
// after 280 ms held, then every 120 ms; vertical wins over horizontal; a
// centred stick forgets the held direction (there is no release).
class StickDpad {
public:
    static constexpr float THRESHOLD = 0.45F;
    static constexpr auto REPEAT_DELAY = std::chrono::milliseconds(280);
    static constexpr auto REPEAT_INTERVAL = std::chrono::milliseconds(120);

    // The direction to press now, if any. y grows upwards.
    std::optional<std::string> update(float x, float y, Clock::time_point now);

private:
    std::optional<std::string> m_held;
    Clock::time_point m_pressed_at;
    Clock::time_point m_emitted_at;
};

// "dpad_up", "dpad_down", "dpad_left", "dpad_right" or none, vertical first.
std::optional<std::string> direction_of(float x, float y, float threshold);

// At most one right-stick event per 16 ms from one source; the rest are
// dropped, not delayed.
class StickThrottle {
public:
    static constexpr auto INTERVAL = std::chrono::milliseconds(16);

    explicit StickThrottle(Clock::time_point start)
        : m_last(start)
    {
    }
    bool allow(Clock::time_point now);

private:
    Clock::time_point m_last;
};

}
