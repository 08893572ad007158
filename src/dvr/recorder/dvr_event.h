#pragma once

#include "core/bounded_channel.h"
#include "core/json.h"
#include "dvr/schedules.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kemra::dvr {

inline constexpr const char* DVR_EVENT = "dvr:event";
inline constexpr const char* DVR_RESOLVE_URL_NOW_EVENT = "dvr:resolve_url_now";
inline constexpr std::size_t DVR_EVENT_QUEUE_CAPACITY = 100;

// The payload of "dvr:event".
struct DvrEvent {
    std::string event_type; // "started", "completed" or "failed"
    std::int64_t schedule_id = 0;
    std::optional<std::int64_t> recording_id; // none in every "failed" event
    std::string channel_name;
    std::string program_title;
    std::optional<std::string> message; // only in "failed" events

    static DvrEvent started(const DvrSchedule& schedule, std::int64_t recording_id);
    static DvrEvent completed(const DvrSchedule& schedule, std::int64_t recording_id);
    static DvrEvent failed(const DvrSchedule& schedule, std::string message);

    bool operator==(const DvrEvent&) const = default;
};

// The six keys in order, absent values as null.
Json dvr_event_to_json(const DvrEvent& event);
// {"channel_id", "schedule_id", "source_id"} of the schedule.
Json resolve_url_now_payload(const DvrSchedule& schedule);

// The events on their way to the page: many senders, one emitter.
using DvrEventQueue = BoundedChannel<DvrEvent>;

class RecorderShell;

// The emitter loop: forwards every queued event as "dvr:event" until the
// queue is closed and drained. A failed emit is logged and dropped.
void emit_dvr_events(DvrEventQueue& queue, RecorderShell& shell);

}
