/*
 * Handles the files of a recording that took one or more FFmpeg runs: it names the parts, joins
 * them into the recording's file and decides how the recording ended. join_recording_parts has to
 * come first, because final_row_of counts only the parts that the file really holds and needs the
 * size of the finished file. Coverage comes from the times noted in each part, not from reading
 * the media.
 */
#include "dvr/recorder/recording_parts.h"

#include "core/log.h"
#include "core/unique_fd.h"
#include "dvr/ffmpeg_child.h"
#include "dvr/logger.h"
#include "dvr/recorder/command_line.h"
#include "dvr/recordings.h"

#include <fmt/format.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace kemra::dvr {

namespace {

namespace fs = std::filesystem;

void remove_quietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
}

Result<void> move_over(const fs::path& from, const fs::path& to)
{
    // A rename replaces an existing target in one step. The callers here move files within one
    // folder, so no copy between file systems is needed.
    std::error_code error;
    fs::rename(from, to, error);
    if (error)
        return Error::format("Failed to move {} to {}: {}", from.string(), to.string(), error.message());
    return {};
}

// The list lives only while FFmpeg reads it.
class ListFile {
public:
    static Result<ListFile> write(const std::string& text)
    {
        auto pattern = (fs::temp_directory_path() / "kemra-parts-XXXXXX").string();
        // mkstemp writes the real name over the X's in place, so pattern holds the path of the
        // file from here on.
        UniqueFd fd(::mkstemp(pattern.data()));
        if (!fd)
            return Error::format("Failed to create the parts list: {}", std::strerror(errno));
        // Made before the first write, so a write that fails still removes the file through the
        // destructor.
        ListFile file(pattern);
        std::string_view rest = text;
        while (!rest.empty()) {
            auto written = ::write(fd.get(), rest.data(), rest.size());
            if (written < 0 && errno == EINTR)
                continue;
            // A write can take fewer bytes than asked for, hence the loop; one that takes none
            // counts as failed, or the loop might never end.
            if (written <= 0)
                return Error::format("Failed to write the parts list: {}", std::strerror(errno));
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        return file;
    }
    ListFile(ListFile&& other) noexcept
        : m_path(std::exchange(other.m_path, {}))
    {
    }
    ListFile& operator=(ListFile&&) = delete;
    ~ListFile()
    {
        if (!m_path.empty())
            remove_quietly(m_path);
    }
    const fs::path& path() const { return m_path; }

private:
    explicit ListFile(fs::path path)
        : m_path(std::move(path))
    {
    }
    fs::path m_path;
};

Result<void> concat_into(const fs::path& ffmpeg, const std::vector<fs::path>& files, const fs::path& output)
{
    std::uintmax_t bytes = 0;
    for (const auto& file : files) {
        // The list holds one file per line, so a line break in a path would cut its entry in two.
        if (file.string().find_first_of("\r\n") != std::string::npos)
            return Error::format("a part's path holds a line break: {}", file.string());
        std::error_code error;
        bytes += fs::file_size(file, error);
    }
    auto list = KEMRA_TRY(ListFile::write(concat_list(files)));
    auto limit = remux_time_limit(bytes);
    // "-safe 0" lets the list name files by absolute path and protocol. The format is given
    // because the output's name ends in ".part", from which FFmpeg cannot tell it.
    auto run = KEMRA_TRY(run_ffmpeg_to_end(ffmpeg,
        { "-nostdin", "-hide_banner", "-f", "concat", "-safe", "0", "-i", as_file_url(list.path()), "-map", "0", "-c", "copy",
            "-f", "mpegts", "-y", as_file_url(output) },
        limit));
    if (!run)
        return Error::format("FFmpeg did not finish within {:.1f} s", std::chrono::duration<double>(limit).count());
    // The code is empty when a signal ended FFmpeg, and an empty optional also differs from 0, so
    // that counts as a failure too.
    if (run->exit.code != 0)
        return Error::format("FFmpeg exited with {}: {}",
            run->exit.code ? fmt::format("code {}", *run->exit.code) : fmt::format("signal {}", run->exit.signal.value_or(0)),
            run->last_error_line.empty() ? std::string("unknown error") : run->last_error_line);
    return {};
}

}

double covered_seconds(const std::vector<RecordingPart>& parts, double from, double to)
{
    double covered = 0;
    for (const auto& part : parts) {
        // A part covers the seconds before its end. One of 400 s that ended at 1300 holds 900 to
        // 1300; of a span from 1000 to 1600 that is 300 s. A part outside the span would come out
        // negative and counts as 0. Overlapping parts would count twice.
        auto start = std::max(from, part.ended_at - part.seconds);
        auto end = std::min(to, part.ended_at);
        covered += std::max(0.0, end - start);
    }
    return covered;
}

FinalRow final_row_of(const RecordingEnding& ending, const JoinedRecording& joined)
{
    FinalRow row { std::string(ending.stop_reason), ending.error, std::nullopt };
    // A catch-up stream is finite, so its end is the end of the programme; for a live stream the
    // reason stays as it is.
    if (row.stop_reason == stop_reason::STREAM_ENDED && ending.catch_up)
        row.stop_reason = stop_reason::COMPLETED;
    if (ending.span) {
        auto span = static_cast<std::int64_t>(std::max(0.0, ending.span->to - ending.span->from));
        row.covered_sec = std::min(span, static_cast<std::int64_t>(covered_seconds(joined.held, ending.span->from, ending.span->to)));
        if (row.stop_reason == stop_reason::STOPPED_BY_USER) {
            // As the user left it.
        } else if (ending.size == 0) {
            row.error = row.error.value_or("Recording produced no data");
        } else if (*row.covered_sec + COVERAGE_TOLERANCE_SEC >= span) {
            // With a span of 3600 s, 3590 covered seconds get here and 3589 do not. The last
            // FFmpeg's error is dropped, since the file holds the programme all the same.
            row.stop_reason = stop_reason::COMPLETED;
            row.error.reset();
        } else {
            row.error = fmt::format("Recording covers {} of {} seconds{}", *row.covered_sec, span,
                row.error ? fmt::format(" ({})", *row.error) : std::string());
        }
    } else {
        double held = 0;
        for (const auto& part : joined.held)
            held += part.seconds;
        if (ending.size > 0)
            row.covered_sec = static_cast<std::int64_t>(held);
        // FFmpeg that ends without an error but wrote nothing did not record.
        if (!row.error && ending.size == 0)
            row.error = "Recording produced no data";
    }
    // A join error is added even to a row that was complete, and a row with an error is not stored
    // as completed.
    if (joined.error)
        row.error = row.error ? fmt::format("{}; {}", *row.error, *joined.error) : *joined.error;
    return row;
}

fs::path recording_part_path(const DvrDatabase& database, const fs::path& recording, std::size_t number)
{
    auto extension = recording.extension().string();
    // The extension is passed without its dot: part 2 of "News.ts" becomes "News.part2.ts".
    if (!extension.empty())
        extension.erase(0, 1);
    auto stem = fmt::format("{}.part{}", recording.stem().string(), number);
    return first_free_recording_path(database, recording.parent_path(), stem, extension.empty() ? "ts" : extension).full_path;
}

std::string concat_list(const std::vector<fs::path>& files)
{
    std::string list = "ffconcat version 1.0\n";
    for (const auto& file : files) {
        std::string quoted;
        for (char c : as_file_url(file)) {
            if (c == '\'')
                quoted += "'\\''";
            else
                quoted.push_back(c);
        }
        list += fmt::format("file '{}'\n", quoted);
    }
    return list;
}

JoinedRecording join_recording_parts(const fs::path& ffmpeg, const std::vector<RecordingPart>& parts, const fs::path& recording)
{
    std::vector<RecordingPart> with_data;
    for (const auto& part : parts) {
        // The recording's own file stays even when it is empty; other empty parts are removed.
        if (part.bytes > 0)
            with_data.push_back(part);
        else if (part.path != recording)
            remove_quietly(part.path);
    }
    if (with_data.empty())
        return {};
    auto first = with_data.front();
    auto first_into_place = [&]() -> Result<void> {
        if (first.path != recording)
            KEMRA_TRY(move_over(first.path, recording));
        // The copy in first gets the new path, so what is returned names the file that now holds
        // the data.
        first.path = recording;
        return {};
    };
    if (with_data.size() == 1) {
        if (auto moved = first_into_place(); !moved)
            return { {}, moved.error().message };
        return { { first }, std::nullopt };
    }

    std::vector<fs::path> files;
    for (const auto& part : with_data)
        files.push_back(part.path);
    // Joined into a separate file because the recording is usually one of the inputs. It is
    // replaced only once the join has succeeded, so a failure leaves the parts as they were.
    auto joined = fs::path(recording.string() + ".part");
    auto made = concat_into(ffmpeg, files, joined);
    if (made)
        made = move_over(joined, recording);
    if (!made) {
        remove_quietly(joined);
        auto error = fmt::format("Could not join the recording's {} parts: {}", files.size(), made.error().message);
        logger()->error("[DVR Recorder] {}; they stay next to {}", error, recording.string());
        // If even this move fails, nothing is reported as held and the coverage comes out as 0.
        if (auto moved = first_into_place(); !moved)
            return { {}, fmt::format("{}; {}", error, moved.error().message) };
        return { { first }, error };
    }
    for (const auto& part : with_data) {
        if (part.path != recording)
            remove_quietly(part.path);
    }
    logger()->info("[DVR Recorder] Joined {} parts into {}", files.size(), recording.string());
    // The paths in here may name files just removed; final_row_of uses only the times.
    return { with_data, std::nullopt };
}

}
