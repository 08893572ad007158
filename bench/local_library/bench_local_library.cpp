// The folder scan over a tree of 5,000 video files (sparse, 60 MiB each, in
// 100 folders three levels down, with as many small files and subtitles
// beside them) against `find` listing the same files with their sizes. The
// two take turns; the best of each is compared and must stay within 1.2x.
#include "bench/support/bench_support.h"
#include "local_lib/scan_video_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

using namespace kemra;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int FOLDERS = 100;
constexpr int FILES_PER_FOLDER = 50;
constexpr int ROUNDS = 15;
constexpr double LIMIT = 1.2;

void sparse(const fs::path& path, std::uintmax_t size)
{
    std::ofstream(path).close();
    fs::resize_file(path, size);
}

}

int main()
{
    bench::ScratchDir scratch;
    fs::path root = scratch.path() / "media";
    for (int f = 0; f < FOLDERS; ++f) {
        fs::path folder = root / fmt::format("Group {}", f % 10) / fmt::format("Show {:03}", f) / "Season 01";
        fs::create_directories(folder);
        for (int i = 0; i < FILES_PER_FOLDER; ++i) {
            auto stem = fmt::format("Show.{:03}.S01E{:02}", f, i);
            sparse(folder / (stem + ".mkv"), 60ULL * 1024 * 1024);
            bench::write_file(folder / (stem + ".srt"), "1\n");
        }
    }

    std::size_t listed = 0;
    double best_scan = 1e9;
    double best_find = 1e9;
    for (int round = 0; round < ROUNDS; ++round) {
        auto start = Clock::now();
        auto found = local_lib::scan_video_files(root.string(), std::nullopt);
        double scan = std::chrono::duration<double>(Clock::now() - start).count();
        if (!found) {
            fmt::print(stderr, "scan failed: {}\n", found.error().message);
            return 1;
        }
        listed = found.value().size();
        best_scan = std::min(best_scan, scan);
        auto find = bench::run_program({ "find", root.string(), "-type", "f", "-name", "*.mkv", "-size", "+52428799c", "-printf", "%p %s\n" });
        if (find.status != 0) {
            fmt::print(stderr, "find failed\n");
            return 1;
        }
        best_find = std::min(best_find, find.elapsed.count());
    }
    double ratio = best_scan / best_find;
    fmt::print("scan_local_folder: {} files in {:.1f} ms (best of {}); find: {:.1f} ms; ratio {:.2f} (limit {:.1f})\n", listed,
        best_scan * 1000, ROUNDS, best_find * 1000, ratio, LIMIT);
    if (listed != static_cast<std::size_t>(FOLDERS * FILES_PER_FOLDER)) {
        fmt::print(stderr, "expected {} files\n", FOLDERS * FILES_PER_FOLDER);
        return 1;
    }
    return ratio <= LIMIT ? 0 : 1;
}
