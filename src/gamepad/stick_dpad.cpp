/*
 * Turns stick positions into direction names and limits how often events are sent. The direction
 * itself depends only on the position, while the two classes remember the times of their last
 * answers.
 */
#include "gamepad/stick_dpad.h"

namespace kemra::gamepad {

namespace {

bool at_least(Clock::duration elapsed, std::chrono::milliseconds limit)
{
    // Whole milliseconds, as the repeat rule counts them.
    return std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) >= limit;
}

}

std::optional<std::string> direction_of(float x, float y, float threshold)
{
    // With a threshold of 0.45, x 0.9 and y 0.5 give "dpad_up", although x is larger.
    if (y > threshold)
        return "dpad_up";
    if (y < -threshold)
        return "dpad_down";
    if (x < -threshold)
        return "dpad_left";
    if (x > threshold)
        return "dpad_right";
    return std::nullopt;
}

std::optional<std::string> StickDpad::update(float x, float y, Clock::time_point now)
{
    auto direction = direction_of(x, y, THRESHOLD);
    if (!direction) {
        m_held.reset();
        return std::nullopt;
    }
    // Moving straight to another direction presses it at once and restarts the delay.
    if (direction != m_held) {
        m_held = direction;
        m_pressed_at = now;
        m_emitted_at = now;
        return direction;
    }
    // Held from 0 ms, the first repeat can come at 280 ms and the next at 400 ms.
    if (at_least(now - m_pressed_at, REPEAT_DELAY) && at_least(now - m_emitted_at, REPEAT_INTERVAL)) {
        m_emitted_at = now;
        return direction;
    }
    return std::nullopt;
}

bool StickThrottle::allow(Clock::time_point now)
{
    if (!at_least(now - m_last, INTERVAL))
        return false;
    m_last = now;
    return true;
}

}
