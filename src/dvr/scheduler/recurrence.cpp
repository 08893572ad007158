/*
 * Turns a recurrence text into a step in days and shifts an occurrence by whole steps, in checked
 * 64-bit arithmetic without calendar or time zone.
 */
#include "dvr/scheduler/recurrence.h"

#include "core/decimal.h"

namespace kemra::dvr {

std::optional<std::int64_t> recurrence_step_days(std::optional<std::string_view> recurrence)
{
    if (!recurrence || recurrence->empty() || *recurrence == "once")
        return std::nullopt;
    if (*recurrence == "daily")
        return 1;
    if (*recurrence == "weekly")
        return 7;
    constexpr std::string_view EVERY = "every:";
    if (!recurrence->starts_with(EVERY))
        return std::nullopt;
    auto count = recurrence->substr(EVERY.size());
    if (count.find(':') != std::string_view::npos)
        return std::nullopt;
    auto days = parse_decimal<std::int64_t>(count);
    if (!days || days.value() < 1)
        return std::nullopt;
    return days.value();
}

std::optional<Occurrence> next_occurrence(Occurrence from, std::int64_t step_days, std::int64_t now)
{
    std::int64_t step = 0;
    if (step_days < 1 || __builtin_mul_overflow(step_days, DAY_SEC, &step))
        return std::nullopt;
    // Whole steps needed to pass now: at least one.
    std::int64_t steps = 1;
    if (from.start <= now) {
        std::int64_t behind = 0;
        if (__builtin_sub_overflow(now, from.start, &behind))
            return std::nullopt;
        // Dividing avoids a loop over missed days, and adding one makes the start pass now. Start
        // 1000, a daily step and now 87400 give behind 86400 and steps 2, so the next start is
        // 173800.
        steps = behind / step + 1;
    }
    std::int64_t shift = 0;
    Occurrence next;
    if (__builtin_mul_overflow(steps, step, &shift) || __builtin_add_overflow(from.start, shift, &next.start))
        return std::nullopt;
    // An end of 0 is not shifted, since that would turn "no fixed end" into a real time.
    if (from.end != 0 && __builtin_add_overflow(from.end, shift, &next.end))
        return std::nullopt;
    return next;
}

}
