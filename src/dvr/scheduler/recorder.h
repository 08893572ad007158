#pragma once

#include "dvr/recorder/dvr_event.h"
#include "dvr/schedules.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kemra::dvr {

// How one recording run ended, as the scheduler's task acts on it.
enum class RunEnd : std::uint8_t {
    Completed, // the run marked the schedule completed itself
    Failed,    // the schedule is to be marked failed
    Stopped,   // stopped on request (the user's cancel, or the DVR's stop at quit)
};

struct RunEnding {
    RunEnd end = RunEnd::Completed;
    std::string message; // the run's error text when it did not complete

    bool operator==(const RunEnding&) const = default;
};

// What the scheduler needs of the recorder: the program's runs FFmpeg; tests
// hand in a fake.
class Recorder {
public:
    virtual ~Recorder() = default;

    // Records one schedule to its end; blocks the recording task's thread.
    virtual RunEnding record(const DvrSchedule& schedule) = 0;
    // The schedule ids whose recording runs now.
    virtual std::vector<std::int64_t> active_schedule_ids() = 0;
    // Asks the recording of one schedule to stop; its run then answers
    // Stopped. Does nothing when none runs.
    virtual void request_stop(std::int64_t schedule_id) = 0;
    // Sends an event to the page along with the recordings' own.
    virtual void report(DvrEvent event) = 0;
};

}
