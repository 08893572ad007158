/*
 * Builds the recorder's events from a schedule, turns them into JSON and forwards queued ones to
 * the page through the shell.
 */
#include "dvr/recorder/dvr_event.h"

#include "core/log.h"
#include "dvr/recorder/recorder_shell.h"

namespace kemra::dvr {

namespace {

// Fills only what all events share; the recording id and message stay unset unless a factory below
// sets them.
DvrEvent event_of(std::string type, const DvrSchedule& schedule)
{
    DvrEvent event;
    event.event_type = std::move(type);
    event.schedule_id = schedule.id;
    event.channel_name = schedule.channel_name;
    event.program_title = schedule.program_title;
    return event;
}

}

DvrEvent DvrEvent::started(const DvrSchedule& schedule, std::int64_t recording_id)
{
    auto event = event_of("started", schedule);
    event.recording_id = recording_id;
    return event;
}

DvrEvent DvrEvent::completed(const DvrSchedule& schedule, std::int64_t recording_id)
{
    auto event = event_of("completed", schedule);
    event.recording_id = recording_id;
    return event;
}

DvrEvent DvrEvent::failed(const DvrSchedule& schedule, std::string message)
{
    // Carries no recording id, so the page receives null for it.
    auto event = event_of("failed", schedule);
    event.message = std::move(message);
    return event;
}

// Every key is written for every event, with null for an unset value, so the page can rely on the
// same shape.
Json dvr_event_to_json(const DvrEvent& event)
{
    Json json = Json::object();
    json["event_type"] = event.event_type;
    json["schedule_id"] = event.schedule_id;
    json["recording_id"] = json_or_null(event.recording_id);
    json["channel_name"] = event.channel_name;
    json["program_title"] = event.program_title;
    json["message"] = json_or_null(event.message);
    return json;
}

Json resolve_url_now_payload(const DvrSchedule& schedule)
{
    Json json = Json::object();
    json["channel_id"] = schedule.channel_id;
    json["schedule_id"] = schedule.id;
    json["source_id"] = schedule.source_id;
    return json;
}

void emit_dvr_events(DvrEventQueue& queue, RecorderShell& shell)
{
    // Ends when the queue hands out no event. An event that fails to emit is logged and dropped,
    // and the loop goes on with the next.
    while (auto event = queue.receive()) {
        if (auto emitted = shell.emit(DVR_EVENT, dvr_event_to_json(*event)); !emitted)
            log::logger("kemra::dvr")->error("Failed to emit DVR event: {}", emitted.error().message);
    }
}

}
