// Records one open-ended schedule into a database, or converts one of its
// recordings, until it is killed: the process whose sudden death the recorder
// tests look at.
#include "dvr/recorder/convert_recording.h"
#include "dvr/recorder/fake_recorder_shell.h"
#include "dvr/recorder/recording_manager.h"
#include "dvr/schedules.h"

#include <cstdio>
#include <string_view>

namespace {

// Answers the process's exit code: 0 only when the conversion succeeded, 1 when the database would
// not open or the conversion failed. recording_id has to be a decimal number, since std::stoll
// throws on other text.
int convert(const char* database_path, const char* recording_id, const char* ffmpeg)
{
    using namespace kemra::dvr;
    auto database = DvrDatabase::open_at(database_path, DvrDatabase::standard_pool_settings(database_path));
    if (!database)
        return 1;
    ConversionContext context { database.value(), std::make_shared<RunningConversions>(), {}, ffmpeg_at(ffmpeg) };
    return convert_recording_file(context, std::stoll(recording_id), "mkv") ? 0 : 1;
}

}

int main(int argc, char** argv)
{
    using namespace kemra::dvr;
    // argc counts the program name too, so --convert with its three values makes five and a
    // recording makes four.
    if (argc == 5 && std::string_view(argv[1]) == "--convert")
        return convert(argv[2], argv[3], argv[4]);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <kemra.db> <recordings folder> <stream url>\n"
                             "       %s --convert <kemra.db> <recording id> <ffmpeg>\n", argv[0], argv[0]);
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
    // scheduled_end is left unset: the schedule is open-ended, so no end time stops the run.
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
    // The run needs the row as stored, with its id. The first test catches a failed read, the
    // second a row that is not there.
    auto schedule = get_schedule(*database.value(), id.value());
    if (!schedule || !schedule.value())
        return 1;
    // Runs on the main thread and returns only once the recording has ended, so the process lives
    // exactly as long as its run.
    auto result = manager.value()->run_recording(*schedule.value());
    return result.outcome == RunOutcome::Completed ? 0 : 1;
}
