// Records one open-ended schedule into a database until it is killed: the
// process whose sudden death the recorder tests look at.
#include "dvr/recorder/fake_recorder_shell.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/schedules.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace kemra::dvr;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <kemra.db> <recordings folder> <stream url>\n", argv[0]);
        return 2;
    }
    auto database = DvrDatabase::open_at(argv[1], DvrDatabase::standard_pool_settings(argv[1]));
    if (!database) {
        std::fprintf(stderr, "%s\n", database.error().message.c_str());
        return 1;
    }
    RecordingManager::Options options;
    options.shell = std::make_shared<testing::FakeRecorderShell>();
    options.db = database.value();
    options.ffmpeg_path = "ffmpeg";
    options.default_storage_dir = argv[2];
    auto manager = RecordingManager::create(std::move(options));
    if (!manager)
        return 1;
    ScheduleRequest request;
    request.source_id = "helper-source";
    request.channel_id = "helper-source_1";
    request.channel_name = "Helper";
    request.program_title = "Until killed";
    request.scheduled_start = database.value()->now();
    request.stream_url = argv[3];
    auto id = add_schedule(*database.value(), request);
    if (!id)
        return 1;
    auto schedule = get_schedule(*database.value(), id.value());
    if (!schedule || !schedule.value())
        return 1;
    auto result = manager.value()->run_recording(*schedule.value());
    return result.outcome == RunOutcome::Completed ? 0 : 1;
}
