/*
 * Runs a download from its folder to its last event, and removes the files a download can leave.
 * run_download_task picks the working path, lets run_downloader fill it, takes the id out of the
 * registry and then acts on the outcome: a completed stream may still be remuxed, a paused one
 * keeps its files, a canceled or failed transfer loses them, and an interrupted one ends silently.
 */
#include "downloads/download_task.h"

#include "downloads/logger.h"
#include "downloads/post_processor.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kemra::downloads {

namespace {

namespace fs = std::filesystem;

// Only regular files: a link or a folder at a download's path is left alone.
void unlink_regular(const std::string& path)
{
    // lstat describes a link itself, not its target, so S_ISREG turns links down too.
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        (void)::unlink(path.c_str());
}

DownloadEvent final_event(const DownloadRequest& request, DownloadStatus status)
{
    DownloadEvent event;
    event.id = request.id;
    event.title = request.title;
    event.status = status;
    // The last event names the file the page asked for, while the transfer's own events name the
    // working file.
    event.file_path = request.save_path;
    return event;
}

DownloadEvent stopped_event(const DownloadRequest& request, DownloadStatus status, const TransferFigures& figures)
{
    auto event = final_event(request, status);
    event.progress = figures.progress;
    event.bytes_written = figures.bytes_written;
    event.total_bytes = figures.total_bytes;
    return event;
}

DownloadEvent failed_event(const DownloadRequest& request, std::string error)
{
    auto event = final_event(request, DownloadStatus::Failed);
    event.error = std::move(error);
    return event;
}

}

WorkingPaths working_paths(const std::string& url, const std::string& save_path)
{
    WorkingPaths paths;
    paths.hls = is_hls_url(url);
    // An HLS download to film.mkv is written to film.mkv.temp.ts and remuxed; one saved as film.ts
    // goes straight to its own path, as does a direct download to an .mkv.
    paths.remux = paths.hls && save_path.ends_with(".mkv");
    paths.working_path = paths.remux ? save_path + TEMP_SUFFIX : save_path;
    return paths;
}

void delete_download_files(const std::string& path)
{
    std::string temp = path + TEMP_SUFFIX;
    for (const auto& file : { path, path + YTDL_SUFFIX, temp, temp + YTDL_SUFFIX })
        unlink_regular(file);
    // A remux that failed keeps its subtitles beside the stream.
    for (const auto& sidecar : find_sidecars(temp))
        unlink_regular(sidecar.string());
    unlink_regular(subtitle_container_path(temp).string());
}

void run_download_task(const DownloadEnvironment& environment, ActiveDownloads& registry, const DownloadRequest& request,
    std::shared_ptr<ControlReceiver> control)
{
    std::error_code ignored;
    // A bare file name has no parent, and there is then no folder to make. A folder that cannot be
    // made is left for the transfer to run into.
    auto parent = fs::path(request.save_path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, ignored);

    auto paths = working_paths(request.url, request.save_path);
    // Subtitles are asked of the Downloader only when a remux will follow.
    DownloadJob job { request.id, request.title, request.url, paths.working_path, request.user_agent, request.duration_secs,
        request.resume, paths.remux && request.extract_subtitles };
    // Blocks until the transfer ends. Once the entry is removed after it, pause and cancel no
    // longer find this download, so its remux cannot be paused or canceled by id.
    auto outcome = run_downloader(environment, job, *control);
    // A newer download of the same id keeps its own entry.
    registry.remove_own(request.id, *control);

    auto emit = [&](const DownloadEvent& event) {
        if (environment.emit)
            environment.emit(event);
    };
    auto drop_working = [&] {
        unlink_regular(paths.working_path);
        unlink_regular(paths.working_path + YTDL_SUFFIX);
    };

    if (std::holds_alternative<OutcomeInterrupted>(outcome))
        return; // the program is ending: files stay, the page marks it interrupted
    if (std::holds_alternative<OutcomeCompleted>(outcome)) {
        if (paths.remux) {
            PostJob post { request.duration_secs, request.id, request.title, paths.working_path, request.save_path, request.url,
                request.user_agent, request.extract_subtitles };
            auto done = run_post_processor(environment, post);
            // Tested before the result: a post-processor cut short by the program's end must not
            // be reported as failed, nor have its output removed.
            if (environment.stop.stop_requested())
                return; // ended with the program: the stream stays for another try
            if (!done) {
                // The stream may be many gigabytes: it stays, with its
                // subtitles, for another try; only the half-made file goes.
                unlink_regular(request.save_path);
                emit(failed_event(request,
                    fmt::format("Post-processing failed: {} (stream kept at {})", done.error().message, paths.working_path)));
                return;
            }
        }
        auto event = final_event(request, DownloadStatus::Completed);
        event.progress = 100.0;
        emit(event);
        return;
    }
    if (auto* paused = std::get_if<OutcomePaused>(&outcome)) {
        emit(stopped_event(request, DownloadStatus::Paused, paused->figures));
        return;
    }
    if (auto* canceled = std::get_if<OutcomeCanceled>(&outcome)) {
        drop_working();
        emit(stopped_event(request, DownloadStatus::Canceled, canceled->figures));
        return;
    }
    // The one alternative left, so std::get cannot throw.
    auto& failed = std::get<OutcomeFailed>(outcome);
    logger()->debug("[Downloader] Download {} failed: {}", request.id, failed.message);
    drop_working();
    emit(failed_event(request, failed.message));
}

}
