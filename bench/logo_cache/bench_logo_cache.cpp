// The logo disk cache at full size on loopback: 10,000 distinct logos of
// 2-30 KB (about 160 MB). Cold fill with 16 downloads in flight against the
// same GETs through the shared HTTP client written to plain files, the two
// taking turns on slices of the logos; warm hits at 16 concurrent against
// reading and base64-encoding those files; a prune down to 64 MiB. The cache
// side runs in a child process so its peak memory is its own.
#include "bench/support/bench_support.h"
#include "core/base64.h"
#include "core/log.h"
#include "fakes/fake_http_server.h"
#include "logo_cache/get_cached_logo.h"
#include "logo_cache/logo_cache_state.h"
#include "logo_cache/maintenance.h"
#include "net/http_client.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kemra;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Logo numbers run from 0 to LOGOS - 1 and double as the query value in the URL, the name of the
// plain file and the index into the latency samples.
constexpr int LOGOS = 10'000;
constexpr int IN_FLIGHT = 16;
constexpr int ROUNDS = 20;
constexpr std::uint64_t PRUNE_TO = 64ull * 1024 * 1024;
// The fill, the warm hits and the prune are all given this one time, so as far as the passed time
// goes no logo ages between the phases.
constexpr std::int64_t NOW = 1'700'000'000;

std::size_t logo_size(int i)
{
    // Sizes run from 2048 to 30719 bytes. 7919 and 28672 share no factor, so 10,000 numbers give
    // 10,000 different sizes: logo 1 has 2048 + 7919 = 9967 bytes, logo 4 has 2048 + 31676 % 28672
    // = 5052.
    return 2048 + static_cast<std::size_t>((i * 7919) % (28 * 1024));
}

std::string logo_body(int i)
{
    std::string body(logo_size(i), static_cast<char>('a' + i % 26));
    auto tag = fmt::format("PNG{}", i);
    // The tag overwrites the first bytes without changing the length. Even the smallest body is
    // far longer than the longest tag, "PNG9999".
    body.replace(0, tag.size(), tag);
    return body;
}

// Runs work(i) for the logos from `first` up to `last` on IN_FLIGHT threads;
// answers the wall seconds.
template <typename Work>
double on_threads(Work work, int first = 0, int last = LOGOS)
{
    // The shared counter hands each index to exactly one thread, and a faster thread simply takes
    // more of them. At the end every thread draws one number at or past `last`, which it drops.
    std::atomic<int> next { first };
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < IN_FLIGHT; ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < last; i = next++)
                work(i);
        });
    }
    // The threads hold references to `work`, `next` and `last`, so they must be joined before this
    // function returns. The time includes starting and joining them.
    for (auto& thread : threads)
        thread.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Latencies {
    double seconds = 0;
    double p50_us = 0;
    double p99_us = 0;
};

// Times the whole batch and also each call on its own. The percentiles include whatever a call
// waits for while the other threads are busy.
template <typename Work>
Latencies timed_calls(Work work)
{
    // Sized up front so that each thread writes only the element of its own index and no lock is
    // needed.
    std::vector<double> micros(LOGOS);
    Latencies result;
    result.seconds = on_threads([&](int i) {
        auto start = Clock::now();
        work(i);
        micros[i] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    });
    std::sort(micros.begin(), micros.end());
    // After the ascending sort these are elements 5000 and 9900, so 99 calls lie beyond the one
    // reported as p99.
    result.p50_us = micros[LOGOS / 2];
    result.p99_us = micros[LOGOS * 99 / 100];
    return result;
}

// Counts the regular files directly in the folder and does not descend into subfolders.
std::uint64_t folder_bytes(const fs::path& folder)
{
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file())
            total += entry.file_size();
    }
    return total;
}

std::string read_all(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

int run_cache_side(const fakes::FakeHttpServer& server, const fs::path& scratch)
{
    auto url = [&](int i) { return server.url(fmt::format("/logo.png?i={}", i)); };
    // Counted from 16 threads at once and across the phases; the final count decides the exit
    // code.
    std::atomic<int> failures { 0 };

    // The cold baseline writes these files and the warm baseline reads them back, so the cold
    // rounds have to come first.
    const fs::path plain = scratch / "plain";
    fs::create_directories(plain);
    auto baseline_get = [&](int i) {
        // One client per thread, created on its first logo. on_threads starts new threads on each
        // call, so a client serves one slice and 20 rounds create up to 320 of them.
        thread_local auto client = net::HttpClient::create({ .user_agent = logo_cache::LOGO_USER_AGENT }).release_value();
        net::HttpRequest request;
        request.url = url(i);
        request.total_timeout = logo_cache::LOGO_DOWNLOAD_TIMEOUT;
        request.max_body_bytes = logo_cache::MAX_LOGO_BYTES;
        auto response = client.perform(request);
        if (!response || !response.value().ok()) {
            ++failures;
            return;
        }
        std::ofstream(plain / fmt::format("{}.png", i), std::ios::binary) << response.value().body;
    };

    auto state = logo_cache::logo_cache_state_new(scratch / "logo_cache");
    auto cache_get = [&](int i) {
        if (!logo_cache::get_cached_logo(*state, url(i), NOW))
            ++failures;
    };

    // The fill and its baseline take turns on slices of the logos, each going
    // first every other round, so a load on the machine that changes during
    // the run weighs on both alike.
    double baseline_cold = 0;
    double cache_cold = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        // Multiplying before dividing makes the slices meet exactly: round 0 covers 0 to 499,
        // round 19 covers 9500 to 9999. No logo is asked for twice, which keeps the whole fill
        // cold.
        const int first = round * LOGOS / ROUNDS;
        const int last = (round + 1) * LOGOS / ROUNDS;
        if (round % 2 == 0)
            baseline_cold += on_threads(baseline_get, first, last);
        cache_cold += on_threads(cache_get, first, last);
        if (round % 2 == 1)
            baseline_cold += on_threads(baseline_get, first, last);
    }

    const auto baseline_warm = timed_calls([&](int i) {
        auto bytes = read_all(plain / fmt::format("{}.png", i));
        auto text = "data:image/png;base64," + base64_encode(bytes);
        if (text.size() < 10)
            ++failures;
    });
    // The same URLs as in the fill, asked for a second time.
    const auto cache_warm = timed_calls([&](int i) {
        if (!logo_cache::get_cached_logo(*state, url(i), NOW))
            ++failures;
    });

    // Measured before the prune, as the size the fill left behind; the logo rate lines above and
    // below do not depend on it.
    const std::uint64_t before_prune = folder_bytes(state->cache_dir);
    auto start = Clock::now();
    auto pruned = logo_cache::prune_logo_cache(*state, PRUNE_TO, 30, NOW);
    const double prune_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::uint64_t after_prune = folder_bytes(state->cache_dir);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 51200 becomes 50.0 MiB.
    const double peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;

    // This line counts in decimal megabytes and the prune line in MiB: 160,000,000 bytes show as
    // 160 MB here and as 152.6 MiB there.
    fmt::print("logo cache, {} logos ({:.0f} MB) on loopback, {} in flight\n", LOGOS, before_prune / 1e6, IN_FLIGHT);
    fmt::print("  cold fill: {:.2f} s, {:.0f} logos/s; baseline GET + file write: {:.2f} s, {:.0f} logos/s; {:.2f}x the baseline's time "
               "(target within 1.3x), in {} alternating rounds\n",
        cache_cold, LOGOS / cache_cold, baseline_cold, LOGOS / baseline_cold, cache_cold / baseline_cold, ROUNDS);
    fmt::print("  warm hits: {:.0f}/s, p50 {:.0f} us, p99 {:.0f} us (baseline read + base64 {:.0f}/s, p50 {:.0f} us, p99 {:.0f} us): {:.2f}x, target within 3x\n",
        LOGOS / cache_warm.seconds, cache_warm.p50_us, cache_warm.p99_us, LOGOS / baseline_warm.seconds, baseline_warm.p50_us,
        baseline_warm.p99_us, cache_warm.seconds / baseline_warm.seconds);
    fmt::print("  prune to 64 MiB: {:.2f} s, folder {:.1f} MiB before, {:.1f} MiB after (target at most 64 MiB)\n", prune_seconds,
        before_prune / 1048576.0, after_prune / 1048576.0);
    fmt::print("  peak RSS of the cache side: {:.1f} MiB (target below 100 MiB)\n", peak_mib);
    if (!pruned)
        fmt::print("  prune failed: {}\n", pruned.error().message);
    if (failures > 0)
        fmt::print("  {} calls failed\n", failures.load());
    // The caller leaves through _exit, which does not flush stdio; without this the report could
    // be lost when stdout is a pipe or a file.
    std::fflush(stdout);
    // Only failed calls or a failed prune make the exit code 1. The targets are printed for the
    // reader and not enforced.
    return failures == 0 && pruned ? 0 : 1;
}

}

int main()
{
    log::set_level("kemra::logo_cache", spdlog::level::warn);
    fakes::FakeHttpServer server;
    server.route("/logo.png", [](const fakes::FakeRequest& request) {
        fakes::FakeResponse response;
        response.headers.emplace_back("Content-Type", "image/png");
        auto found = request.query.find("i");
        // A request without `i` gets logo 0.
        response.body = logo_body(found == request.query.end() ? 0 : std::stoi(found->second));
        return response;
    });
    bench::ScratchDir scratch;

    // Text still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(stdout);
    pid_t child = fork();
    // _exit skips the destructors of the child's copies of `server` and `scratch`, so the folder
    // is left for the parent to clean up.
    if (child == 0)
        _exit(run_cache_side(server, scratch.path()));
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code and counts as a failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
