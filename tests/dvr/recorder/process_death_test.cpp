#include "dvr/recorder/recorder_fixture.h"

#include <gmock/gmock.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

extern char** environ;

namespace kemra::dvr::testing {
namespace {

std::optional<pid_t> child_named(pid_t parent, const std::string& name)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state, ppid;
        if (stat >> pid >> comm >> state >> ppid && ppid == std::to_string(parent) && comm == "(" + name + ")")
            return std::stoi(pid);
    }
    return std::nullopt;
}

using ProcessDeath = RecorderFixture;

pid_t spawn_helper(std::vector<std::string> argv)
{
    std::vector<char*> pointers;
    for (auto& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    pid_t helper = 0;
    if (::posix_spawn(&helper, KEMRA_RECORD_HELPER, nullptr, nullptr, pointers.data(), environ) != 0)
        return 0;
    return helper;
}

// Kills the helper process and expects the FFmpeg it started to end with it.
void kill_and_expect_ffmpeg_to_end(pid_t helper, pid_t ffmpeg)
{
    int ffmpeg_fd = static_cast<int>(::syscall(SYS_pidfd_open, ffmpeg, 0U));
    ASSERT_GE(ffmpeg_fd, 0);
    ::kill(helper, SIGKILL);
    int status = 0;
    ::waitpid(helper, &status, 0);
    pollfd ended { ffmpeg_fd, POLLIN, 0 };
    EXPECT_EQ(::poll(&ended, 1, 30'000), 1) << "FFmpeg outlived the process that started it";
    ::close(ffmpeg_fd);
}

TEST_F(ProcessDeath, WhenTheRecordingProcessDiesFFmpegEndsAndTheNextStartClosesTheRow)
{
    fakes::FakeMediaServer media({ .folder = database.dir.path() / "media", .seconds = 30 });
    pid_t helper = spawn_helper({ KEMRA_RECORD_HELPER, database.path.string(), storage.string(), media.url("/live.ts") });
    ASSERT_GT(helper, 0);

    // Wait (within a generous bound) for the helper's FFmpeg to have written something.
    std::optional<pid_t> ffmpeg;
    std::string file;
    for (int i = 0; i < 600 && file.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        ffmpeg = child_named(helper, "ffmpeg");
        auto path = database.text("SELECT COALESCE(MAX(file_path), '') FROM dvr_recordings WHERE status = 'recording'");
        std::error_code error;
        if (ffmpeg && !path.empty() && std::filesystem::file_size(path, error) > 0 && !error)
            file = path;
    }
    ASSERT_FALSE(file.empty());
    kill_and_expect_ffmpeg_to_end(helper, *ffmpeg);
    EXPECT_TRUE(ffprobe_reads(file));

    manager();
    auto row = only_recording();
    EXPECT_EQ(row.status, RecordingStatus::Partial);
    EXPECT_EQ(row.error_message, "Recording interrupted");
    EXPECT_GT(row.size_bytes.value_or(0), 0);
}

TEST_F(ProcessDeath, WhenTheProcessDiesItsConversionsFFmpegEndsToo)
{
    auto file = storage / "show.ts";
    std::filesystem::create_directories(storage);
    std::ofstream(file) << "ts data";
    auto id = add_recording(*database.db, { 1, file.string(), "show.ts", "One", "News", 1, 2 }).value();
    ASSERT_TRUE(update_recording_status(*database.db, id, RecordingStatus::Completed, std::nullopt, std::nullopt, std::nullopt));
    auto pid_file = database.dir.path() / "ffmpeg.pid";
    auto ffmpeg = fake_ffmpeg("ffmpeg-converting", fmt::format("echo $$ > '{}'; exec sleep 60", pid_file.string()));
    pid_t helper = spawn_helper({ KEMRA_RECORD_HELPER, "--convert", database.path.string(), std::to_string(id), ffmpeg.string() });
    ASSERT_GT(helper, 0);

    std::string pid;
    for (int i = 0; i < 600 && pid.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        std::ifstream in(pid_file);
        std::getline(in, pid);
    }
    ASSERT_FALSE(pid.empty());
    kill_and_expect_ffmpeg_to_end(helper, std::stoi(pid));
}

}
}
