/*
 * Lets the scheduler drive the recording manager through the Recorder interface. Runs, stop
 * requests and events are forwarded to the one shared manager, and a run's outcome is translated
 * into the RunEnd that the scheduler's task acts on.
 */
#include "dvr/scheduler/manager_recorder.h"

#include "dvr/recorder/recording_manager.h"

namespace kemra::dvr {

namespace {

class ManagerRecorder final : public Recorder {
public:
    explicit ManagerRecorder(std::shared_ptr<RecordingManager> manager)
        : m_manager(std::move(manager))
    {
    }

    RunEnding record(const DvrSchedule& schedule) override
    {
        auto result = m_manager->run_recording(schedule);
        switch (result.outcome) {
        case RunOutcome::Completed:
            return { RunEnd::Completed, std::move(result.message) };
        case RunOutcome::Cancelled:
            return { RunEnd::Stopped, std::move(result.message) };
        // Leaves the switch for the return below it, so an outcome outside the three cases would
        // count as Failed too.
        case RunOutcome::Failed:
            break;
        }
        return { RunEnd::Failed, std::move(result.message) };
    }

    std::vector<std::int64_t> active_schedule_ids() override
    {
        // Held for the whole loop because recording tasks run on other threads; the returned ids
        // are a snapshot.
        std::lock_guard lock(m_manager->active_mutex());
        std::vector<std::int64_t> ids;
        for (const auto& [id, handle] : m_manager->active_recordings())
            ids.push_back(id);
        return ids;
    }

    void request_stop(std::int64_t schedule_id) override { m_manager->stop_recording(schedule_id); }

    void report(DvrEvent event) override { m_manager->queue_event(std::move(event)); }

private:
    std::shared_ptr<RecordingManager> m_manager;
};

}

std::shared_ptr<Recorder> manager_recorder(std::shared_ptr<RecordingManager> manager)
{
    return std::make_shared<ManagerRecorder>(std::move(manager));
}

}
